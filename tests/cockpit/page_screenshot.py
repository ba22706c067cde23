"""Takes the screenshot of the Cockpit page on the sample formats.

Usage (as root): tools/sandbox.sh build/bin /usr/bin/python3 tests/cockpit/page_screenshot.py OUT.png
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_harness as harness  # noqa: E402


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: page_screenshot.py OUT.png")
    harness.check_sandbox()
    harness.layout_samples()
    harness.add_sample_formats()
    cockpit = harness.Cockpit()
    driver = harness.start_browser()
    try:
        harness.open_page(driver, cockpit)
        harness.full_page_screenshot(driver, sys.argv[1])
    finally:
        driver.quit()
        cockpit.stop()
    print(f"the Cockpit page: {sys.argv[1]}")


if __name__ == "__main__":
    main()
