"""Takes the screenshots of the Cockpit page on the sample formats, inside the
shell after a password login: with limited access, then in the light and the
dark style with administrative access.

Usage (as root): tools/sandbox.sh build/bin tests/cockpit/page_screenshot.sh OUT_DIR
OUT_DIR is a folder of the checkout (bound into the sandbox), so that the
screenshots outlive it; their paths are printed.
"""

import os
import sys

from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_harness as harness  # noqa: E402


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: page_screenshot.py OUT_DIR")
    out = sys.argv[1]
    harness.check_sandbox()
    harness.layout_samples()
    harness.add_sample_formats()
    cockpit = harness.Cockpit()
    driver = harness.start_browser()
    shots = []
    try:
        harness.login(driver, cockpit)
        driver.get(cockpit.page_url)
        harness.enter_page(driver)
        WebDriverWait(driver, harness.WAIT_S).until(harness.page_idle)
        shots.append(os.path.join(out, "cockpit-page-limited.png"))
        harness.full_page_screenshot(driver, shots[-1])
        harness.turn_on_admin_access(driver)
        WebDriverWait(driver, harness.WAIT_S).until(
            lambda d: d.execute_script("return document.body.dataset.access") == "admin" and harness.page_idle(d))
        shots.append(os.path.join(out, "cockpit-page.png"))
        harness.full_page_screenshot(driver, shots[-1])
        # The shell's Session menu keeps the style here; the page follows it.
        driver.switch_to.default_content()
        driver.execute_script("localStorage.setItem('shell:style', 'dark');"
                              "document.documentElement.classList.add('pf-theme-dark');")
        harness.enter_page(driver)
        driver.execute_script("window.dispatchEvent(new StorageEvent('storage', {key: 'shell:style'}))")
        WebDriverWait(driver, harness.WAIT_S).until(
            lambda d: d.execute_script("return document.documentElement.classList.contains('pf-theme-dark')"))
        shots.append(os.path.join(out, "cockpit-page-dark.png"))
        harness.full_page_screenshot(driver, shots[-1])
    finally:
        driver.quit()
        cockpit.stop()
    for shot in shots:
        print(f"the Cockpit page: {shot}")


if __name__ == "__main__":
    main()
