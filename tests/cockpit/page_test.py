"""The Cockpit page in headless Chromium, against the real tools in the sandbox.

Usage (as root): tools/sandbox.sh build/bin /usr/bin/python3 tests/cockpit/page_test.py OUT_DIR AXE_JS
Saves the page's screenshots in OUT_DIR and prints two figures: how long the
page takes to show 200 formats, and how long an add takes from the click to
the redrawn page. AXE_JS is axe-core's axe.min.js (tests/cockpit/fetch_axe.sh
fetches it), injected into the page to check its accessibility.
"""

import json
import os
import subprocess
import sys
import time
import traceback

from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_harness as h  # noqa: E402

SECTION = f"section[data-model='{h.MODEL}']"
# axe-core's axe.min.js, read by main.
AXE_SOURCE = ""


def section(driver, model=h.MODEL):
    return driver.find_element(By.CSS_SELECTOR, f"section[data-model='{model}']")


def cards(driver, model=h.MODEL):
    return section(driver, model).find_elements(By.CSS_SELECTOR, "li.kx-format")


def card_named(driver, name, model=h.MODEL):
    for card in cards(driver, model):
        if card.find_element(By.CSS_SELECTOR, ".kx-format-name").text == name:
            return card
    return None


def report(model=h.MODEL, printer="office"):
    argv = ["kxlabels", "--json", model] + ([printer] if printer else [])
    return json.loads(h.run(argv).stdout)


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def fill_add_form(driver, name, width, height):
    for key, value in (("name", name), ("width", width), ("height", height)):
        field = driver.find_element(By.ID, f"add-{h.MODEL}-{key}")
        field.clear()
        field.send_keys(value)


def wait_preview(driver, text):
    preview = driver.find_element(By.ID, f"add-preview-{h.MODEL}")
    WebDriverWait(driver, h.WAIT_S).until(
        lambda d: text in preview.text and h.page_idle(d), f"the preview did not say {text!r}")
    return preview


def fresh(driver, cockpit, with_formats=True):
    h.layout_samples()
    if with_formats:
        h.add_sample_formats()
    h.open_page(driver, cockpit)


# ---- The cases -------------------------------------------------------------

def limited_access_first_then_administrative(driver, cockpit, out, figures):
    h.layout_samples()
    h.add_sample_formats()
    h.login(driver, cockpit)
    driver.get(cockpit.page_url)
    h.enter_page(driver)
    WebDriverWait(driver, h.WAIT_S).until(h.page_idle, "the page did not settle with limited access")
    warning = driver.find_element(By.ID, "limited-access")
    expect(driver.execute_script("return document.body.dataset.access") == "limited", "limited access first")
    expect(warning.is_displayed() and "Administrative access is needed" in warning.text, "the warning says why")
    expect("could not be found" not in driver.find_element(By.ID, "page").text, "nothing claims the models are missing")
    expect(not driver.find_elements(By.CSS_SELECTOR, "section[data-model]"), "no tool was run")
    no_serious_violation(driver, "with limited access")
    driver.switch_to.default_content()
    h.full_page_screenshot(driver, os.path.join(out, "cockpit-page-limited.png"))
    h.turn_on_admin_access(driver)
    WebDriverWait(driver, h.WAIT_S).until(
        lambda d: d.execute_script("return document.body.dataset.access") == "admin" and h.page_idle(d)
        and len(cards(d)) == 4, "the page did not follow the shell's administrative access")
    expect(not driver.find_element(By.ID, "limited-access").is_displayed(), "the warning is gone")


def draws_the_formats_to_scale(driver, cockpit, out, figures):
    fresh(driver, cockpit)
    formats = {f["spec_id"]: f for f in report()["formats"]}
    expect(len(cards(driver)) == len(formats) == 4, "every format of the LT-7100 is drawn")
    scale = float(section(driver).find_element(By.CSS_SELECTOR, ".scale-bar").get_attribute("data-px-per-mm"))
    for card in cards(driver):
        f = formats[card.get_attribute("data-spec-id")]
        svg = card.find_element(By.CSS_SELECTOR, "svg.label-drawing")
        width, height = float(svg.get_attribute("width")), float(svg.get_attribute("height"))
        # Across: the tape's full width, at the model's one scale.
        expect(abs(height - f["tape_width_mm"] * scale) < 1e-6, f"{f['name']}: {height} px across")
        if svg.get_attribute("data-broken") == "true":
            expect(width < f["height_mm"] * scale and f["height_mm"] == 1000, f"{f['name']} is broken")
            expect("1000 mm" in svg.text, "a broken label says its length")
        else:
            expect(abs(width - f["height_mm"] * scale) < 1e-6, f"{f['name']}: {width} px long")
        printable = svg.find_element(By.CSS_SELECTOR, "rect.printable")
        expect(abs(float(printable.get_attribute("height")) - f["width_mm"] * scale) < 1e-6,
               f"{f['name']}: the printable width at scale")
        expect(("heat-shrink" in svg.get_attribute("class")) == f["heat_shrink"], f"{f['name']}: heat-shrink")
        expect(("selected" in card.get_attribute("class")) == f["selected"], f"{f['name']}: selected")
        expect(f["spec_id"] in card.text, "the spec id is shown")
    shelf = card_named(driver, "Shelf")
    expect("Default media" in shelf.text, "the selected media is marked")
    box, tube = card_named(driver, "Box A: 1/2"), card_named(driver, "Cable HS")
    box_svg = box.find_element(By.CSS_SELECTOR, "svg")
    shelf_svg = shelf.find_element(By.CSS_SELECTOR, "svg")
    # 24 mm tape × 100 mm against 12 mm tape × 50 mm: twice as long, twice as wide.
    expect(float(box_svg.get_attribute("width")) == 2 * float(shelf_svg.get_attribute("width")), "lengths compare")
    expect(float(box_svg.get_attribute("height")) == 2 * float(shelf_svg.get_attribute("height")), "widths compare")
    expect("Heat-shrink tube" in tube.text, "heat-shrink tube is marked")
    roll = cards(driver, "lr310")
    expect(len(roll) == 1 and "Parcel" in roll[0].text, "the roll-label model is drawn too")
    # Each model by the name people know it by, the id beside: the queue's
    # PPD NickName, else the model's own name.
    for model, title in (("lt7100", "Kelvox LT-7100 sample (lt7100)"), ("lr310", "LR-310 (lr310)")):
        heading = section(driver, model).find_element(By.CSS_SELECTOR, "h2").text
        expect(heading == title, f"{model} is headed {heading!r}, not {title!r}")
    for model, count in (("lt7100", "4 custom label formats,"), ("lr310", "1 custom label format,")):
        source = section(driver, model).find_element(By.CSS_SELECTOR, ".kx-source").text
        expect(source.startswith(count), f"{model}: {source!r} does not count in words")
    h.full_page_screenshot(driver, os.path.join(out, "cockpit-page.png"))
    # A narrow window: nothing sticks out sideways but a long label's picture, which scrolls.
    driver.set_window_size(420, 900)
    WebDriverWait(driver, h.WAIT_S).until(lambda d: d.execute_script("return window.innerWidth") <= 420)
    overflow = driver.execute_script(
        "return document.documentElement.scrollWidth - document.documentElement.clientWidth")
    expect(overflow <= 1, f"the page is {overflow} px wider than a narrow window")
    driver.save_screenshot(os.path.join(out, "cockpit-page-narrow.png"))
    driver.set_window_size(1100, 900)


def an_add_changes_the_files_as_the_command_line_does(driver, cockpit, out, figures):
    fresh(driver, cockpit)
    before = h.read_files()
    fill_add_form(driver, "Drawer 3", "12", "40")
    wait_preview(driver, "-w 12: 10 mm, the printable width of the 12 mm tape")
    preview = driver.find_element(By.ID, f"add-preview-{h.MODEL}")
    expect("10 × 40 mm" in preview.text, "the preview gives the size the tool makes")
    expect(preview.find_elements(By.CSS_SELECTOR, "svg.label-drawing"), "the preview draws it")
    expect(h.read_files() == before, "a preview changes nothing")
    generation = h.generation(driver)
    button = section(driver).find_element(By.CSS_SELECTOR, ".kx-add-form button[type=submit]")
    started = time.monotonic()
    button.click()
    expect(not button.is_enabled(), "the button is disabled while the add runs")
    h.wait_redrawn(driver, generation)
    WebDriverWait(driver, h.WAIT_S).until(lambda d: card_named(d, "Drawer 3"))
    expect(button.is_enabled(), "the button is enabled again after the add")
    figures.append(f"cockpit page: an add from the click to the redrawn page: {time.monotonic() - started:.2f} s")
    expect(h.run(["kxlabels", "--check", h.MODEL, "office"], check=False).returncode == 0,
           "kxlabels --check agrees after the page's add")
    by_page = h.read_files()
    h.write_files(before)
    h.run([f"kxformatlpr_{h.MODEL}", "-P", "office", "-n", "Drawer 3", "-w", "12", "-h", "40"])
    by_shell = h.read_files()
    for path in h.FIVE_FILES:
        expect(h.masked(by_page)[path] == h.masked(by_shell)[path], f"{path} differs from the command line's")
    expect(by_page != before, "the add changed the files")


def a_refused_size_shows_the_reason_and_changes_nothing(driver, cockpit, out, figures):
    fresh(driver, cockpit)
    before = h.read_files()
    fill_add_form(driver, "Wide", "40", "50")
    reason = "-w 40: no tape of this model is that wide (widest 36 mm)"
    wait_preview(driver, reason)
    generation = h.generation(driver)
    # By the keyboard alone: Enter in the form adds.
    driver.find_element(By.ID, f"add-{h.MODEL}-height").send_keys(Keys.ENTER)
    h.wait_redrawn(driver, generation)
    message = section(driver).find_element(By.CSS_SELECTOR, ".kx-add-result .pf-c-alert.pf-m-danger")
    expect(message.is_displayed() and reason in message.text, f"the tool's reason is shown: {message.text!r}")
    expect(h.read_files() == before, "a refused add changes nothing")


def delete_select_and_settings_work(driver, cockpit, out, figures):
    fresh(driver, cockpit)
    before = h.read_files()
    dialog = driver.find_element(By.ID, "confirm-delete")
    # Cancelled: nothing happens.
    card_named(driver, "Box A: 1/2").find_element(By.CSS_SELECTOR, ".kx-delete-format").click()
    WebDriverWait(driver, h.WAIT_S).until(lambda d: dialog.is_displayed())
    expect("Box A: 1/2" in dialog.text, "the dialog names the format")
    dialog.find_element(By.CSS_SELECTOR, "button[value=cancel]").click()
    WebDriverWait(driver, h.WAIT_S).until(lambda d: not dialog.is_displayed())
    expect(h.read_files() == before and card_named(driver, "Box A: 1/2"), "a cancelled delete changes nothing")
    # Confirmed: as kxformatlpr -d.
    generation = h.generation(driver)
    card_named(driver, "Shelf").find_element(By.CSS_SELECTOR, ".kx-delete-format").click()
    WebDriverWait(driver, h.WAIT_S).until(lambda d: dialog.is_displayed())
    dialog.find_element(By.CSS_SELECTOR, "button[value=delete]").click()
    h.wait_redrawn(driver, generation)
    expect(card_named(driver, "Shelf") is None, "the deleted format is gone from the page")
    by_page = h.read_files()
    h.write_files(before)
    h.run([f"kxformatlpr_{h.MODEL}", "-P", "office", "-d", "Shelf"])
    expect(by_page == h.read_files(), "a delete changes the files as the command line does")
    h.open_page(driver, cockpit)
    # Select: as kxprintset -media.
    generation = h.generation(driver)
    card_named(driver, "Cable HS").find_element(By.CSS_SELECTOR, ".kx-select-format").click()
    h.wait_redrawn(driver, generation)
    tube = report()["formats"]
    selected = [f for f in tube if f["selected"]]
    expect(len(selected) == 1 and selected[0]["name"] == "Cable HS", "Cable HS is the default media")
    expect("selected" in card_named(driver, "Cable HS").get_attribute("class"), "and is marked so")
    rc = open(h.FIVE_FILES[3]).read()
    expect(f"Media={selected[0]['spec_id']}" in rc, "the rc file names its spec id")
    # A setting, and one the func file refuses.
    for value, refused in (("3", False), ("30", True)):
        field = section(driver).find_element(By.ID, f"setting-{h.MODEL}-{'copy' if not refused else 'brit'}")
        field.clear()
        field.send_keys(value)
        generation = h.generation(driver)
        field.find_element(By.XPATH, "..").find_element(By.CSS_SELECTOR, "button[type=submit]").click()
        h.wait_redrawn(driver, generation)
    expect("Copies=3" in open(h.FIVE_FILES[3]).read(), "-copy 3 is in the rc file")
    field = section(driver).find_element(By.ID, f"setting-{h.MODEL}-brit")
    message = section(driver).find_element(By.ID, f"setting-{h.MODEL}-brit-helper")
    expect("Error: -brit 30 :out of setting range !!" in message.text, f"the refusal is beside the field: {message.text!r}")
    expect("Allowed: -20 to 20." in message.text, f"the func file's range is shown with it: {message.text!r}")
    expect(field.get_attribute("value") == "30", "the field keeps what was typed")
    expect("Brightness=0" in open(h.FIVE_FILES[3]).read(), "and the rc file keeps its brightness")


def a_missing_media_line_is_said_plainly(driver, cockpit, out, figures):
    h.layout_samples()
    rc = f"{h.ROLL_INF}/kxlr310rc"
    with open(rc) as file:
        lines = [line for line in file if not line.startswith("MediaSize=")]
    h.write_files({rc: "".join(lines).encode()})
    expect(report("lr310")["media_key"] is None, "the rc file names no media")
    h.open_page(driver, cockpit)
    media = section(driver, "lr310").find_element(By.ID, "setting-lr310-media")
    shown = driver.execute_script("return arguments[0].selectedOptions[0].textContent", media)
    expect(shown == "none in the rc file", f"the media select shows {shown!r}")


def hostile_names_are_shown_as_text(driver, cockpit, out, figures):
    h.layout_samples()
    markup = "<img src=x onerror=alert(1)>"
    h.run([f"kxformatlpr_{h.MODEL}", "-P", "office", "-n", markup, "-w", "12", "-h", "30"])
    h.run([f"kxformatlpr_{h.MODEL}", "-P", "office", "-n", "Tab_X_<b>bell</b>", "-w", "9", "-h", "20"])
    # The tools refuse a control character; one planted in the files, the
    # name's length kept, is what another program could have written.
    for path in h.FIVE_FILES[1:3]:
        data = open(path, "rb").read().replace(b"Tab_X_", b"Tab_\x07_")
        open(path, "wb").write(data)
    title = None
    h.open_page(driver, cockpit)
    title = driver.title
    names = [c.find_element(By.CSS_SELECTOR, ".kx-format-name").text for c in cards(driver)]
    expect(markup in names, f"the markup is shown as text: {names}")
    expect("Tab_\\x07_<b>bell</b>" in names, f"the control character is shown escaped: {names}")
    expect(not section(driver).find_elements(By.CSS_SELECTOR, ".formats img, .formats b"),
           "no element was made of a name")
    media = section(driver).find_elements(By.CSS_SELECTOR, f"#setting-{h.MODEL}-media option")
    titles = [option.text for option in media]
    expect(sum("Tab_\\x07_<b>bell</b>" in t for t in titles) == 1 and sum(markup in t for t in titles) == 1,
           f"each format is offered once as the default media: {titles}")
    try:
        driver.switch_to.alert
        raise AssertionError("a name ran a script")
    except NoAlertPresentException:
        pass
    expect(driver.title == title, "the page is as it was")


def two_hundred_formats(driver, cockpit, out, figures):
    h.layout_samples()
    for i in range(200):
        h.run([f"kxformatlpr_{h.MODEL}", "-P", "office", "-n", f"Shelf {i:03d}", "-w", str(6 + i % 30),
               "-h", str(20 + i * 4)])
    started = time.monotonic()
    h.open_page(driver, cockpit)
    elapsed = time.monotonic() - started
    expect(len(cards(driver)) == 200, "all 200 formats are drawn")
    figures.append(f"cockpit page: 200 formats shown in {elapsed:.2f} s (from the request to the drawn page)")


def is_dark(driver):
    return driver.execute_script("return document.documentElement.classList.contains('pf-theme-dark')")


def set_shell_style(driver, style):
    """As the shell's Session menu does: localStorage of the shell's frame,
    which the page's frame hears of by a "storage" event."""
    driver.switch_to.default_content()
    driver.execute_script("localStorage.setItem('shell:style', arguments[0])", style)
    h.enter_page(driver)


def follows_the_shells_dark_style(driver, cockpit, out, figures):
    fresh(driver, cockpit)
    set_shell_style(driver, "light")
    WebDriverWait(driver, h.WAIT_S).until(lambda d: not is_dark(d), "the page is not light")
    # Marks this very document: a reload would lose the mark.
    driver.execute_script("window.kxNotReloaded = true")
    set_shell_style(driver, "dark")
    WebDriverWait(driver, h.WAIT_S).until(is_dark, "the page did not take PatternFly's dark class")
    set_shell_style(driver, "light")
    WebDriverWait(driver, h.WAIT_S).until(lambda d: not is_dark(d), "the page did not turn light again")
    expect(driver.execute_script("return window.kxNotReloaded === true"), "the page followed without a reload")
    # A page opened while the shell is dark starts dark.
    set_shell_style(driver, "dark")
    h.open_page(driver, cockpit)
    expect(is_dark(driver), "the page opens dark when the shell is dark")
    set_shell_style(driver, "light")


def focused(driver):
    return driver.switch_to.active_element


def tab_to(driver, wanted, most=300):
    """Presses Tab until `wanted` has the focus; fails after `most` presses."""
    for _ in range(most):
        if focused(driver) == wanted:
            return
        ActionChains(driver).send_keys(Keys.TAB).perform()
    raise AssertionError(f"Tab never reached {wanted.get_attribute('outerHTML')[:120]}")


def keys(driver, *sequence):
    ActionChains(driver).send_keys(*sequence).perform()


def the_keyboard_alone_adds_and_deletes(driver, cockpit, out, figures):
    fresh(driver, cockpit)
    before = h.read_files()
    driver.execute_script("document.activeElement.blur(); window.scrollTo(0, 0)")
    tab_to(driver, driver.find_element(By.ID, f"add-{h.MODEL}-name"))
    generation = h.generation(driver)
    keys(driver, "Drawer 3", Keys.TAB, "12", Keys.TAB, "40", Keys.ENTER)
    h.wait_redrawn(driver, generation)
    WebDriverWait(driver, h.WAIT_S).until(lambda d: card_named(d, "Drawer 3"), "the add by keys made no card")
    # To the new card's Delete by Tab from the top of the page; Escape leaves
    # the dialog and gives the focus back.
    dialog = driver.find_element(By.ID, "confirm-delete")
    delete = card_named(driver, "Drawer 3").find_element(By.CSS_SELECTOR, ".kx-delete-format")
    driver.execute_script("document.activeElement.blur(); window.scrollTo(0, 0)")
    tab_to(driver, delete)
    keys(driver, Keys.ENTER)
    WebDriverWait(driver, h.WAIT_S).until(lambda d: dialog.is_displayed(), "Enter did not open the dialog")
    expect(focused(driver).get_attribute("value") == "cancel", "the dialog's focus starts on Cancel")
    keys(driver, Keys.ESCAPE)
    WebDriverWait(driver, h.WAIT_S).until(lambda d: not dialog.is_displayed(), "Escape did not close the dialog")
    expect(focused(driver) == delete, "the focus is back on the card's Delete")
    expect(card_named(driver, "Drawer 3"), "Escape deletes nothing")
    # Enter again, Shift+Tab to the dialog's Delete, Enter.
    generation = h.generation(driver)
    keys(driver, Keys.ENTER)
    WebDriverWait(driver, h.WAIT_S).until(lambda d: dialog.is_displayed(), "Enter did not open the dialog again")
    ActionChains(driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
    expect(focused(driver).get_attribute("value") == "delete",
           f"Shift+Tab reaches the dialog's Delete, not {focused(driver).get_attribute('outerHTML')[:100]}")
    keys(driver, Keys.ENTER)
    h.wait_redrawn(driver, generation)
    expect(card_named(driver, "Drawer 3") is None, "the delete by keys took the card away")
    expect(h.masked(h.read_files()) == h.masked(before), "an add and its delete by keys leave the files as they were")


def a_planted_twin_name_is_told_apart_and_deleted_alone(driver, cockpit, out, figures):
    h.layout_samples()
    h.run([f"kxformatlpr_{h.MODEL}", "-P", "office", "-n", "Élan", "-w", "12", "-h", "40"])
    admin = next(f for f in report()["formats"] if f["name"] == "Élan")["spec_id"]
    # Another user's twin in the 0666 files: the Latin-1 byte 0xC9 and "lan",
    # its own spec id (a name length of 4, another clock).
    twin = admin[:13] + "04" + admin[15:24] + ("1" if admin[24] == "0" else "0")
    inf_files = h.FIVE_FILES[1:3] + [h.FIVE_FILES[4]]
    for path in inf_files:
        data = open(path, "rb").read()
        lines = [line for line in data.split(b"\n") if admin.encode() in line]
        expect(lines, f"{path} holds the administrator's format")
        planted = [line.replace(admin.encode(), twin.encode()).replace("Élan".encode(), b"\xc9lan")
                   for line in lines]
        open(path, "wb").write(data + (b"" if data.endswith(b"\n") else b"\n") + b"\n".join(planted) + b"\n")
    admin_lines = {path: [line for line in open(path, "rb").read().split(b"\n") if admin.encode() in line]
                   for path in h.FIVE_FILES}
    h.open_page(driver, cockpit)
    by_id = {c.get_attribute("data-spec-id"): c for c in cards(driver)}
    expect(admin in by_id and twin in by_id, f"both cards show: {list(by_id)}")
    expect(by_id[twin].find_elements(By.CSS_SELECTOR, ".kx-not-utf8"), "the twin is marked as not UTF-8")
    expect(not by_id[admin].find_elements(By.CSS_SELECTOR, ".kx-not-utf8"), "the administrator's name is not")
    expect(by_id[twin].find_element(By.CSS_SELECTOR, ".kx-format-name").text == "\\xc9lan",
           "the twin's name shows its stray byte")
    dialog = driver.find_element(By.ID, "confirm-delete")
    generation = h.generation(driver)
    by_id[twin].find_element(By.CSS_SELECTOR, ".kx-delete-format").click()
    WebDriverWait(driver, h.WAIT_S).until(lambda d: dialog.is_displayed())
    expect(twin in dialog.text and "\\xc9lan" in dialog.text, f"the dialog names the twin: {dialog.text!r}")
    dialog.find_element(By.CSS_SELECTOR, "button[value=delete]").click()
    h.wait_redrawn(driver, generation)
    ids = [c.get_attribute("data-spec-id") for c in cards(driver)]
    expect(twin not in ids and admin in ids, f"only the twin's card went: {ids}")
    for path in h.FIVE_FILES:
        data = open(path, "rb").read()
        expect(twin.encode() not in data, f"{path} still holds the twin")
        kept = [line for line in data.split(b"\n") if admin.encode() in line]
        expect(kept == admin_lines[path], f"{path} lost the administrator's format")
    files = next(f for f in report()["formats"] if f["spec_id"] == admin)["files"]
    expect(all(files.values()), f"the administrator's format is in every file: {files}")


def plant_roll_tag(name):
    """Gives the tape format `name` a spec id with the roll labels' tag, in every file."""
    spec_id = next(f["spec_id"] for f in report()["formats"] if f["name"] == name)
    planted = (spec_id[:3] + "_kxRoll___" + spec_id[13:]).encode()
    h.write_files({path: data.replace(spec_id.encode(), planted) for path, data in h.read_files().items()})
    return planted.decode()


def prints_a_test_label_of_a_tape_format(driver, cockpit, out, figures):
    h.layout_samples()
    cupsd = h.PrivateCupsd()
    try:
        cupsd.add_queue("office", f"{h.SRC}/samples/ppd/office.ppd", "/tmp/kx-office-device")
        h.add_sample_formats()
        planted = plant_roll_tag("Cable HS")
        expect(next(f for f in report()["formats"] if f["spec_id"] == planted)["tape"] == "kxRoll",
               "the planted format reads as a roll format")
        h.open_page(driver, cockpit)
        expect(not cards(driver, "lr310")[0].find_elements(By.CSS_SELECTOR, ".kx-test-label"),
               "a roll-label format has no test label")
        # The model decides, not a tag planted in the files: a tape model's
        # every format has the button.
        expect(all(card.find_elements(By.CSS_SELECTOR, ".kx-test-label") for card in cards(driver)),
               "every format of the tape model, the planted one included, has a test label")
        shelf = card_named(driver, "Shelf")
        shelf.find_element(By.CSS_SELECTOR, ".kx-test-label").click()
        outcome = shelf.find_element(By.CSS_SELECTOR, ".kx-test-label-result")
        WebDriverWait(driver, h.WAIT_S).until(lambda d: h.page_idle(d) and "Printing" not in outcome.text)
        expect(outcome.text.startswith("request id is office-") and "(1 file(s))" in outcome.text,
               f"the job's id is shown beside the button: {outcome.text!r}")
        jobs = subprocess.run(["lpstat", "-W", "all", "-o", "office"], env=cupsd.env, capture_output=True,
                              text=True, timeout=h.WAIT_S).stdout
        job = outcome.text.split()[3]
        expect(job in jobs, f"the scheduler has the job {job}: {jobs!r}")
        # Without a scheduler: the tool's own message, beside the button.
        cupsd.stop_scheduler()
        shelf.find_element(By.CSS_SELECTOR, ".kx-test-label").click()
        WebDriverWait(driver, h.WAIT_S).until(lambda d: h.page_idle(d) and "Printing" not in outcome.text)
        expected = h.run(["kxtestlabel", "--spec-id", shelf.get_attribute("data-spec-id"), h.MODEL, "office"],
                         check=False)
        expect(expected.returncode != 0 and expected.stderr.strip(), "kxtestlabel fails without a scheduler")
        expect(outcome.find_elements(By.CSS_SELECTOR, ".kx-test-label-error")
               and outcome.text == expected.stderr.strip(),
               f"the tool's message is shown: {outcome.text!r}, not {expected.stderr!r}")
    finally:
        cupsd.stop()


def no_serious_violation(driver, where):
    """axe-core's check of the page as it is now."""
    violations = h.axe_violations(driver, AXE_SOURCE)
    expect(not violations, f"axe finds serious or critical violations {where}: {json.dumps(violations, indent=1)}")


def axe_finds_no_serious_violation_light_or_dark(driver, cockpit, out, figures):
    fresh(driver, cockpit)
    for style in ("light", "dark"):
        set_shell_style(driver, style)
        WebDriverWait(driver, h.WAIT_S).until(lambda d: is_dark(d) == (style == "dark"))
        no_serious_violation(driver, f"in the {style} style")
    set_shell_style(driver, "light")


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: page_test.py OUT_DIR AXE_JS")
    out = sys.argv[1]
    global AXE_SOURCE
    with open(sys.argv[2]) as file:
        AXE_SOURCE = file.read()
    h.check_sandbox()
    cockpit = h.Cockpit()
    driver = h.start_browser()
    figures = []
    cases = [limited_access_first_then_administrative, draws_the_formats_to_scale, an_add_changes_the_files_as_the_command_line_does,
             a_refused_size_shows_the_reason_and_changes_nothing, delete_select_and_settings_work,
             a_missing_media_line_is_said_plainly,
             hostile_names_are_shown_as_text, follows_the_shells_dark_style, the_keyboard_alone_adds_and_deletes,
             a_planted_twin_name_is_told_apart_and_deleted_alone, prints_a_test_label_of_a_tape_format,
             axe_finds_no_serious_violation_light_or_dark, two_hundred_formats]
    passed = failed = 0
    try:
        for case in cases:
            name = case.__name__
            try:
                case(driver, cockpit, out, figures)
                passed += 1
                print(f"ok {name}")
            except Exception:  # one case's failure is reported and the next runs
                failed += 1
                print(f"FAILED {name}")
                traceback.print_exc()
                driver.save_screenshot(os.path.join(out, f"failed-{name}.png"))
    finally:
        driver.quit()
        cockpit.stop()
    for figure in figures:
        print(figure)
    print(f"screenshot: {os.path.join(out, 'cockpit-page.png')}")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
