// The page: one section per installed model, each with its formats drawn to
// scale in cards, a form to add one with a live preview, and the print
// settings. Built of PatternFly 4's components, as the shell's own pages
// are. Everything shown comes from the tools (tools.js); every change runs
// one and then reads the files anew. Names and the tools' messages are put
// in with textContent, never as HTML; a format is acted on by its spec id.

import {
  addFormat, deleteFormat, dryRunAdd, dryRunDelete, findModels, findQueues, printTestLabel, queueOfModel,
  readReport, readSettingsListing, selectFormatMedia, setSetting, toolMessage,
} from "./tools.js";
import { chooseScale, drawLabel, drawScaleBar, formatName, visibleText } from "./drawing.js";
import { followAdminAccess } from "./access.js";
import { followShellStyle } from "./theme.js";

const PREVIEW_DELAY_MS = 300;
// A media select's value for a custom format is this prefix and its spec id.
const CUSTOM_MEDIA_PREFIX = "specid:";
// The most cards a model draws at once; the others are reached by the
// filter by name.
export const MAX_CARDS = 200;

// The operations under way, for anyone who waits on the page (the browser
// test among them): body[data-pending] is their count.
let pending = 0;
function track(promise) {
  pending += 1;
  document.body.dataset.pending = String(pending);
  return promise.finally(() => {
    pending -= 1;
    document.body.dataset.pending = String(pending);
  });
}

// Makes an element with a class and, optionally, its text.
function element(tag, className, text) {
  const made = document.createElement(tag);
  if (className) {
    made.className = className;
  }
  if (text !== undefined) {
    made.textContent = text;
  }
  return made;
}

function button(text, variant, extra = "") {
  const made = element("button", `pf-c-button pf-m-${variant} ${extra}`.trim(), text);
  made.type = "button";
  return made;
}

// A PatternFly alert: variant "danger", "warning", "success" or "info".
function alert(variant, title, text, inline = true) {
  const box = element("div", `pf-c-alert pf-m-${variant}` + (inline ? " pf-m-inline" : ""));
  box.setAttribute("aria-label", `${variant} alert`);
  const heading = element("p", "pf-c-alert__title");
  heading.append(element("span", "pf-screen-reader", `${variant} alert:`), title);
  box.append(heading);
  if (text) {
    const description = element("div", "pf-c-alert__description");
    description.append(element("pre", "kx-tool-output", visibleText(text)));
    box.append(description);
  }
  return box;
}

// A form group: label, control, and helper text below it (the allowed
// values, or the tool's message after a refusal).
function formGroup(labelText, control, helpText, error = null) {
  const group = element("div", "pf-c-form__group");
  const labelBox = element("div", "pf-c-form__group-label");
  const label = element("label", "pf-c-form__label");
  label.htmlFor = control.id;
  label.append(element("span", "pf-c-form__label-text", labelText));
  labelBox.append(label);
  const controlBox = element("div", "pf-c-form__group-control");
  const helper = element("div", "pf-c-form__helper-text");
  helper.id = `${control.id}-helper`;
  helper.setAttribute("aria-live", "polite");
  control.setAttribute("aria-describedby", helper.id);
  controlBox.append(control, helper);
  group.append(labelBox, controlBox);
  setHelp(helper, helpText, error);
  return { group, helper };
}

// Fills a helper text: the hint, and a refusal's message as an error.
function setHelp(helper, hint, error) {
  const list = element("div", "pf-c-helper-text");
  if (error) {
    const item = element("div", "pf-c-helper-text__item pf-m-error kx-field-error");
    item.append(element("pre", "pf-c-helper-text__item-text kx-tool-output", visibleText(error)));
    list.append(item);
  }
  if (hint) {
    const item = element("div", "pf-c-helper-text__item");
    item.append(element("span", "pf-c-helper-text__item-text", hint));
    list.append(item);
  }
  helper.replaceChildren(list);
}

function textInput(id, type) {
  const control = element("input", "pf-c-form-control");
  control.id = id;
  control.type = type;
  control.autocomplete = "off";
  if (type === "number") {
    control.step = "1";
    control.inputMode = "numeric";
  }
  return control;
}

// "1 custom label format", "2 custom label formats".
function countOf(count, noun) {
  return `${count} ${noun}${count === 1 ? "" : "s"}`;
}

function millimetres(value) {
  return `${value} mm`;
}

// "10 × 50 mm on the 12 mm tape" in words, from a format of kxlabels or the
// "made" of a dry run.
function sizeInWords(widthMm, heightMm, tape, tapeWidthMm, heatShrink) {
  const size = `${widthMm} × ${millimetres(heightMm)}`;
  if (tapeWidthMm === null || tapeWidthMm === undefined) {
    return `${size} (${tape}, no tape)`;
  }
  const stock = heatShrink ? "heat-shrink tube" : "tape";
  return `${size} printed on the ${millimetres(tapeWidthMm)} ${stock} (${tape})`;
}

// ---- Messages of a section -------------------------------------------------

function showFailure(state, title, text) {
  state.message.replaceChildren(alert("danger", title, text));
  state.message.hidden = false;
  state.message.focus();
}

function showNotice(state, title, text) {
  state.message.replaceChildren(alert("success", title, text));
  state.message.hidden = false;
}

function clearMessages(state) {
  state.message.hidden = true;
  state.message.replaceChildren();
  state.settingErrors.clear();
}

// ---- Reading and drawing a model -------------------------------------------

// Reads the model's report (unless it was just read) and kxprintset's
// listing anew and draws them. A failure is shown, and what was drawn
// before stays.
async function reload(state, readAlready = null) {
  try {
    const report = readAlready || await readReport(state.model, state.queue);
    const names = new Set(report.formats.filter((f) => f.files.func).map((f) => f.name));
    const listing = await readSettingsListing(state.model, state.queue, names);
    state.report = report;
    state.listing = listing;
    render(state);
  } catch (error) {
    showFailure(state, `Could not read the files of ${state.model}.`, error.message);
  }
  state.generation += 1;
  state.section.dataset.generation = String(state.generation);
}

// The spec ids that a text names: "KxL" and the 22 characters after it.
const SPEC_ID_IN_TEXT = /KxL.{22}/g;

function render(state) {
  const { report } = state;
  state.scale = chooseScale(report.formats);
  const where = report.ppd_used
    ? `the model's files and the PPD of the queue ${report.printer}`
    : report.printer
      ? `the model's files (this model's PPD holds no formats, so the PPD of ${report.printer} is left alone)`
      : "the model's files (no CUPS queue chosen, so no PPD is read)";
  state.source.textContent = `${countOf(report.formats.length, "custom label format")}, read from ${where}.`;
  showTitle(state);

  // Each disagreement goes to the card of the spec id it names; one text,
  // one look-up per spec id in it.
  const byFormat = new Map(report.formats.map((f) => [f.spec_id, []]));
  const mediaNotes = [];
  const modelNotes = [];
  for (const text of report.disagreements) {
    const ids = (text.match(SPEC_ID_IN_TEXT) || []).filter((id) => byFormat.has(id));
    if (ids.length > 0) {
      byFormat.get(ids[0]).push(text);
    } else if (/\bMedia\b/.test(text)) {
      mediaNotes.push(text);
    } else {
      modelNotes.push(text);
    }
  }
  state.byFormat = byFormat;
  fillList(state.disagreements, modelNotes);
  state.disagreements.hidden = modelNotes.length === 0;
  state.scaleBar.replaceChildren(drawScaleBar(state.scale));
  renderCards(state);
  renderSettings(state, mediaNotes);
}

// The cards of the formats whose shown name holds the filter's text, the
// first MAX_CARDS of them, and how many there are.
function renderCards(state) {
  const { report } = state;
  const filter = state.filter.value.trim().toLowerCase();
  const cards = document.createDocumentFragment();
  let matching = 0;
  for (const format of report.formats) {
    if (filter && !formatName(format).toLowerCase().includes(filter)) {
      continue;
    }
    matching += 1;
    if (matching <= MAX_CARDS) {
      cards.append(formatCard(state, format, state.byFormat.get(format.spec_id)));
    }
  }
  state.formats.replaceChildren(cards);
  state.filterGroup.hidden = report.formats.length <= MAX_CARDS && !filter;
  state.count.hidden = matching <= MAX_CARDS;
  state.count.textContent = `Showing the first ${MAX_CARDS} of ${countOf(matching, "format")}` +
    (filter ? " that match the filter" : "") + "; the filter by name finds the others.";
  state.emptyNote.hidden = matching > 0;
  state.emptyNote.textContent = report.formats.length > 0 ? "No format's name holds this text." : "No custom label formats yet.";
}

function fillList(list, texts) {
  list.replaceChildren(...texts.map((text) => element("li", "kx-disagreement", visibleText(text))));
}

function formatCard(state, format, disagreements) {
  const name = formatName(format);
  const card = element("li", "pf-c-card pf-m-compact kx-format" + (format.selected ? " pf-m-selected" : ""));
  card.dataset.specId = format.spec_id;
  const heading = element("h4", "pf-c-title pf-m-md kx-format-name", name);
  heading.id = `format-${state.model}-${format.spec_id}`;
  card.setAttribute("aria-labelledby", heading.id);
  const size = sizeInWords(format.width_mm, format.height_mm, format.tape, format.tape_width_mm,
    format.heat_shrink);

  const title = element("div", "pf-c-card__title");
  title.append(heading);
  const labels = element("div", "kx-labels");
  if (format.selected) {
    labels.append(element("span", "pf-c-label pf-m-blue kx-selected-label", "Default media"));
  }
  if (format.heat_shrink) {
    labels.append(element("span", "pf-c-label pf-m-purple", "Heat-shrink tube"));
  }
  if (format.name_hex) {
    const mark = element("span", "pf-c-label pf-m-orange kx-not-utf8", "Name not UTF-8");
    mark.title = `The name's bytes: ${format.name_hex}`;
    labels.append(mark);
  }
  title.append(labels);

  const body = element("div", "pf-c-card__body");
  const drawing = scrollingDrawing(`Picture of ${name}`);
  drawing.append(drawLabel({
    widthMm: format.width_mm,
    heightMm: format.height_mm,
    tapeWidthMm: format.tape_width_mm,
    heatShrink: format.heat_shrink,
    selected: format.selected,
    description: `${name}: ${size}`,
  }, state.scale));
  const specId = element("p", "kx-spec-id", "Spec id ");
  specId.append(element("code", "", format.spec_id));
  body.append(drawing, element("p", "kx-size", size), specId, fileList(format));
  if (disagreements.length > 0) {
    const list = element("ul", "kx-disagreements");
    fillList(list, disagreements);
    body.append(list);
  }

  // The card's actions, each naming the format by its spec id; further
  // actions go in the same footer.
  const actions = element("div", "pf-c-card__footer kx-actions");
  const select = button(format.selected ? "Default media" : "Use as default media", "secondary", "kx-select-format");
  select.disabled = format.selected || !format.files.func;
  select.setAttribute("aria-describedby", heading.id);
  select.addEventListener("click", () => selectFormat(state, format));
  const remove = button("Delete…", "danger", "kx-delete-format");
  remove.setAttribute("aria-describedby", heading.id);
  remove.addEventListener("click", () => confirmDelete(state, format, remove));
  actions.append(select, remove);
  // A roll-label model prints through its LPRng queue alone: kxtestlabel
  // has no PPD to size its page by. What counts is the model, not the tag
  // that a format's lines carry.
  if (state.report.tape_model) {
    actions.append(...testLabelControls(state, format, heading.id));
  }
  card.append(title, body, actions);
  return card;
}

// "Print a test label" and where its outcome is told: the job's id, or the
// tool's message.
function testLabelControls(state, format, headingId) {
  const print = button("Print a test label", "secondary", "kx-test-label");
  print.setAttribute("aria-describedby", headingId);
  const outcome = element("div", "kx-test-label-result");
  outcome.setAttribute("role", "status");
  if (!state.queue) {
    print.disabled = true;
    outcome.textContent = "Choose a CUPS queue above to print a test label.";
  }
  print.addEventListener("click", () => track(testLabelOf(state, format, print, outcome)));
  return [print, outcome];
}

async function testLabelOf(state, format, print, outcome) {
  print.disabled = true;
  outcome.replaceChildren(element("span", "", "Printing…"));
  let result;
  try {
    result = await printTestLabel(state.model, state.queue, format.spec_id);
  } catch (error) {
    result = { status: -1, stdout: "", stderr: error.message };
  }
  if (result.status === 0) {
    outcome.replaceChildren(element("span", "kx-test-label-job", visibleText(result.stdout.trimEnd())));
  } else {
    outcome.replaceChildren(element("pre", "kx-tool-output kx-test-label-error", visibleText(toolMessage(result))));
  }
  print.disabled = false;
}

// The box of a label's picture, which scrolls sideways where the picture is
// wider than the card: it takes the focus, so that the keyboard scrolls it.
function scrollingDrawing(labelText) {
  const box = element("div", "kx-drawing");
  box.tabIndex = 0;
  box.setAttribute("role", "group");
  box.setAttribute("aria-label", labelText);
  return box;
}

// Which files hold the format's line; a missing one is marked.
function fileList(format) {
  const files = [["func", "func"], ["paperinf", "paperinf"], ["imaging_area", "ImagingArea"], ["ppd", "PPD"]];
  const list = element("ul", "kx-files");
  list.setAttribute("aria-label", "Files that hold the format");
  for (const [key, title] of files) {
    const present = format.files[key];
    if (present === null) {
      continue;
    }
    list.append(element("li", present ? "kx-file-present" : "kx-file-missing", present ? title : `${title}: missing`));
  }
  return list;
}

// ---- Print settings --------------------------------------------------------

function renderSettings(state, mediaNotes) {
  const rows = document.createDocumentFragment();
  for (const [key, value] of Object.entries(state.report.settings)) {
    rows.append(settingRow(state, key, value, state.listing.get(key), key === "media" ? mediaNotes : []));
  }
  state.settings.replaceChildren(rows);
}

// A numeric option's range in words.
function rangeHint(allowed) {
  if (!allowed) {
    return "A whole number, within the range that the model's func file allows.";
  }
  if (allowed.min === 0 && allowed.max === 0) {
    return "Only 0: the model's func file gives no range.";
  }
  return `Allowed: ${allowed.min} to ${allowed.max}.`;
}

// An item's text: its title, and its value beside it only where they differ.
function itemText(item) {
  return item.title === item.value ? item.value : `${item.title} (${item.value})`;
}

function settingRow(state, key, value, listing, notes) {
  const form = element("form", "pf-c-form kx-setting");
  form.noValidate = true;
  form.dataset.option = key;
  const id = `setting-${state.model}-${key}`;
  // A refused value stays in its field, with the tool's message.
  const refused = state.settingErrors.get(key);
  // What the func file allows, as kxlabels reads it the way kxprintset does.
  const allowed = state.report.allowed?.[key];
  let control;
  let hint;
  if (!listing || listing.numeric) {
    control = textInput(id, "number");
    control.value = refused ? refused.value : String(value);
    hint = rangeHint(allowed);
    if (allowed) {
      control.min = String(allowed.min);
      control.max = String(allowed.max);
    }
  } else {
    control = element("select", "pf-c-form-control");
    control.id = id;
    const items = listing.items.map((item) => ({ value: item.value, title: itemText(item) }));
    let current = String(value);
    if (key === "media") {
      // The custom formats by spec id: the rc file holds that, and the
      // report gives the name of the selected one as the value.
      for (const format of state.report.formats) {
        if (format.files.func) {
          items.push({ value: `${CUSTOM_MEDIA_PREFIX}${format.spec_id}`, title: `${formatName(format)} (custom format)` });
          if (format.selected) {
            current = `${CUSTOM_MEDIA_PREFIX}${format.spec_id}`;
          }
        }
      }
    }
    if (!items.some((item) => item.value === current)) {
      const title = current === "" ? "none in the rc file" : `${visibleText(current)} (as the rc file has it)`;
      items.push({ value: current, title });
    }
    const chosen = refused ? refused.value : current;
    for (const item of items) {
      const option = element("option", "", item.title);
      option.value = item.value;
      option.selected = item.value === chosen;
      control.append(option);
    }
    const values = allowed ?? listing.items.map((item) => item.value);
    hint = values.length > 0
      ? `Allowed: ${values.map(visibleText).join(", ")}` + (key === "media" ? ", or a custom format." : ".")
      : key === "media" ? "Allowed: a custom format; the func file enables no standard medium."
        : "The model's func file enables no value of this option.";
  }
  control.name = key;
  if (refused) {
    control.setAttribute("aria-invalid", "true");
  }
  const title = listing ? `${listing.title} (-${key})` : `-${key}`;
  const { group, helper } = formGroup(title, control, hint, refused ? refused.message : null);
  const submit = element("button", "pf-c-button pf-m-secondary", "Set");
  submit.type = "submit";
  submit.setAttribute("aria-label", `Set ${title}`);
  group.querySelector(".pf-c-form__group-control").insertBefore(submit, helper);
  form.append(group);
  if (notes.length > 0) {
    const list = element("ul", "kx-disagreements");
    fillList(list, notes);
    form.append(list);
  }
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    changeSetting(state, key, control.value);
  });
  return form;
}

// ---- Changes ---------------------------------------------------------------

// Runs `change` with the section's controls disabled, then reads the files
// anew, whatever the change did.
async function whileBusy(state, change) {
  const controls = [...state.section.querySelectorAll("button, input, select")];
  const wereDisabled = controls.map((control) => control.disabled);
  controls.forEach((control) => { control.disabled = true; });
  state.section.setAttribute("aria-busy", "true");
  try {
    await change();
  } catch (error) {
    showFailure(state, "The change could not be made.", error.message);
  }
  await reload(state);
  controls.forEach((control, i) => {
    if (control.isConnected) {
      control.disabled = wereDisabled[i];
    }
  });
  state.section.setAttribute("aria-busy", "false");
}

function selectFormat(state, format) {
  const name = formatName(format);
  return track(whileBusy(state, async () => {
    const result = await selectFormatMedia(state.model, state.queue, format.spec_id);
    if (result.status !== 0) {
      showFailure(state, `kxprintset_${state.model} did not select “${name}”.`, toolMessage(result));
    } else {
      showNotice(state, `“${name}” is the default media now.`);
    }
  }));
}

function changeSetting(state, key, value) {
  return track(whileBusy(state, async () => {
    const specId = key === "media" && value.startsWith(CUSTOM_MEDIA_PREFIX) ? value.slice(CUSTOM_MEDIA_PREFIX.length) : null;
    const result = specId
      ? await selectFormatMedia(state.model, state.queue, specId)
      : await setSetting(state.model, state.queue, key, value);
    if (result.status !== 0) {
      state.settingErrors.set(key, { value, message: toolMessage(result) });
    } else {
      state.settingErrors.delete(key);
      showNotice(state, `-${key} is set.`);
    }
  }));
}

function confirmDelete(state, format, control) {
  const dialog = document.getElementById("confirm-delete");
  dialog.querySelector(".kx-confirm-name").textContent = formatName(format);
  dialog.querySelector(".kx-confirm-spec-id").textContent = format.spec_id;
  dialog.querySelector(".kx-confirm-model").textContent = state.title;
  dialog.returnValue = "";
  dialog.addEventListener("close", () => {
    if (dialog.returnValue === "delete") {
      deleteFormatOf(state, format);
    } else if (control.isConnected) {
      control.focus();
    }
  }, { once: true });
  dialog.showModal();
}

function deleteFormatOf(state, format) {
  const name = formatName(format);
  return track(whileBusy(state, async () => {
    const dry = await dryRunDelete(state.model, state.queue, format.spec_id);
    if (dry.outcome !== "done") {
      showFailure(state, `kxformatlpr_${state.model} would not delete “${name}”; nothing was changed.`,
        [...dry.notes, dry.stdout.trimEnd()].filter(Boolean).join("\n"));
      return;
    }
    const result = await deleteFormat(state.model, state.queue, format.spec_id);
    if (result.status !== 0) {
      showFailure(state, `kxformatlpr_${state.model} could not delete “${name}”.`, toolMessage(result));
    } else {
      showNotice(state, `Deleted “${name}”.`, toolMessage(result));
    }
  }));
}

// ---- Adding, with a preview ------------------------------------------------

function addForm(state) {
  const card = element("div", "pf-c-card kx-add");
  const title = element("div", "pf-c-card__title");
  const heading = element("h3", "pf-c-title pf-m-lg", "Add a format");
  heading.id = `add-title-${state.model}`;
  title.append(heading);
  const form = element("form", "pf-c-form kx-add-form");
  form.noValidate = true;
  form.setAttribute("aria-labelledby", heading.id);
  const input = (key, labelText, type, hint) => {
    const control = textInput(`add-${state.model}-${key}`, type);
    control.name = key;
    control.required = true;
    const { group } = formGroup(labelText, control, hint);
    form.append(group);
    return control;
  };
  state.addName = input("name", "Name", "text", "Up to 32 bytes; no control character.");
  state.addWidth = input("width", "Width (mm)", "number", "Fitted to a tape of the model; the preview says to which.");
  state.addHeight = input("height", "Length (mm)", "number", "Whole millimetres.");
  const actions = element("div", "pf-c-form__group pf-m-action");
  const submit = element("button", "pf-c-button pf-m-primary", "Add");
  submit.type = "submit";
  actions.append(submit);
  state.addResult = element("div", "kx-add-result");
  state.addResult.setAttribute("role", "status");
  state.preview = element("div", "kx-preview");
  state.preview.setAttribute("aria-live", "polite");
  state.preview.id = `add-preview-${state.model}`;
  form.append(actions, state.addResult, state.preview);
  form.addEventListener("input", () => schedulePreview(state));
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    submitAdd(state);
  });
  const body = element("div", "pf-c-card__body");
  body.append(form);
  card.append(title, body);
  return card;
}

function addValues(state) {
  return [state.addName.value, state.addWidth.value.trim(), state.addHeight.value.trim()];
}

function schedulePreview(state) {
  window.clearTimeout(state.previewTimer);
  state.previewTimer = window.setTimeout(() => track(preview(state)), PREVIEW_DELAY_MS);
}

// Asks the dry run what the add would make, and shows it; a later input
// makes an earlier answer stale.
async function preview(state) {
  const [name, width, height] = addValues(state);
  const asked = ++state.previewRequest;
  if (!name || !width || !height) {
    state.preview.replaceChildren();
    return;
  }
  let dry;
  try {
    dry = await dryRunAdd(state.model, state.queue, name, width, height);
  } catch (error) {
    dry = { outcome: "failed", notes: [error.message], stdout: "" };
  }
  if (asked === state.previewRequest) {
    showPreview(state, dry);
  }
}

function showPreview(state, dry) {
  const parts = [];
  if (dry.outcome === "done") {
    const made = dry.made;
    const size = sizeInWords(made.width_mm, made.height_mm, made.tape, made.tape_width_mm, made.heat_shrink);
    parts.push(element("p", "kx-preview-size", `Would make ${size}.`));
    const drawing = scrollingDrawing("Picture of the new format");
    drawing.append(drawLabel({
      widthMm: made.width_mm,
      heightMm: made.height_mm,
      tapeWidthMm: made.tape_width_mm,
      heatShrink: made.heat_shrink,
      selected: false,
      description: `The new format: ${size}`,
    }, state.scale));
    parts.push(drawing);
    const changed = Object.values(dry.files).filter((file) => file.would_change).map((file) => file.path);
    parts.push(element("p", "kx-preview-files", `Would change: ${changed.join(", ")}.`));
    state.preview.classList.remove("kx-refused");
  } else {
    parts.push(element("p", "kx-preview-refused", "The tool would not add this:"));
    state.preview.classList.add("kx-refused");
  }
  const notes = element("ul", "kx-preview-notes");
  notes.replaceChildren(...dry.notes.map((text) => element("li", "", visibleText(text))));
  parts.push(notes);
  if (dry.outcome === "failed" && dry.stdout) {
    parts.push(element("pre", "kx-tool-output", visibleText(dry.stdout.trimEnd())));
  }
  state.preview.replaceChildren(...parts);
}

// An add's outcome is told in the form, beside its fields, which keep what
// was typed when the tool refuses.
function submitAdd(state) {
  const [name, width, height] = addValues(state);
  window.clearTimeout(state.previewTimer);
  return track(whileBusy(state, async () => {
    const dry = await dryRunAdd(state.model, state.queue, name, width, height);
    state.previewRequest += 1;
    showPreview(state, dry);
    if (dry.outcome !== "done") {
      state.addResult.replaceChildren(alert("danger", `kxformatlpr_${state.model} refuses this format; nothing was changed.`,
        [...dry.notes, dry.stdout.trimEnd()].filter(Boolean).join("\n")));
      return;
    }
    const result = await addFormat(state.model, state.queue, name, width, height);
    if (result.status !== 0) {
      state.addResult.replaceChildren(alert("danger", `kxformatlpr_${state.model} could not add “${visibleText(name)}”.`,
        toolMessage(result)));
      return;
    }
    state.addResult.replaceChildren(alert("success", `Added “${visibleText(name)}”.`, result.stderr.trimEnd()));
    state.addName.value = "";
    state.addWidth.value = "";
    state.addHeight.value = "";
    state.preview.replaceChildren();
  }));
}

// ---- Sections --------------------------------------------------------------

function queuePicker(state, queues) {
  const select = element("select", "pf-c-form-control");
  select.id = `queue-${state.model}`;
  const none = element("option", "", "none (no PPD)");
  none.value = "";
  select.append(none);
  for (const queue of queues) {
    const known = queue.nickName || queue.modelName;
    const option = element("option", "", known ? `${queue.name} (${known})` : queue.name);
    option.value = queue.name;
    option.selected = queue.name === state.queue;
    select.append(option);
  }
  select.addEventListener("change", () => {
    state.queue = select.value;
    clearMessages(state);
    track(whileBusy(state, async () => {}));
  });
  const form = element("form", "pf-c-form pf-m-horizontal kx-queue");
  form.addEventListener("submit", (event) => event.preventDefault());
  form.append(formGroup("CUPS queue", select, "").group);
  return form;
}

// The name people know a model by: its queue's PPD NickName, else the
// model's own name that kxlabels reports, else (before any report) its id.
function modelTitle(state) {
  const match = state.queues.find((q) => q.name === state.queue);
  return (match && match.nickName) || (state.report && state.report.model_name) || state.model;
}

// Heads the section by the model's name, with its id beside.
function showTitle(state) {
  state.title = modelTitle(state);
  state.heading.replaceChildren(state.title);
  if (state.title !== state.model) {
    state.heading.append(" ", element("span", "kx-model-id", `(${state.model})`));
  }
  state.formats.setAttribute("aria-label", `Custom label formats of ${state.title}`);
}

function buildSection(state, queues) {
  const section = element("section", "pf-c-page__main-section kx-model");
  section.dataset.model = state.model;
  section.dataset.generation = "0";
  section.id = `model-${state.model}`;
  state.queues = queues;
  const heading = element("h2", "pf-c-title pf-m-xl");
  state.heading = heading;
  heading.id = `model-title-${state.model}`;
  section.setAttribute("aria-labelledby", heading.id);
  const header = element("div", "kx-model-header");
  const reloadButton = button("Reload", "secondary", "kx-reload");
  reloadButton.addEventListener("click", () => {
    clearMessages(state);
    track(whileBusy(state, async () => {}));
  });
  header.append(heading, queuePicker(state, queues), reloadButton);

  state.message = element("div", "kx-message");
  state.message.setAttribute("role", "alert");
  state.message.tabIndex = -1;
  state.message.hidden = true;
  state.source = element("p", "kx-source");
  state.disagreements = element("ul", "kx-disagreements");
  state.disagreements.setAttribute("aria-label", "Disagreements between the files");
  const formatsTitle = element("h3", "pf-c-title pf-m-lg", "Formats");
  state.scaleBar = element("div", "kx-scale");
  state.filter = textInput(`filter-${state.model}`, "search");
  state.filter.addEventListener("input", () => renderCards(state));
  const filterForm = element("form", "pf-c-form kx-filter");
  filterForm.addEventListener("submit", (event) => event.preventDefault());
  state.filterGroup = filterForm;
  filterForm.append(formGroup("Filter by name", state.filter, "").group);
  state.count = element("p", "kx-count");
  state.count.setAttribute("role", "status");
  state.formats = element("ul", "kx-formats");
  showTitle(state);
  state.emptyNote = element("p", "kx-empty", "No custom label formats yet.");
  state.emptyNote.hidden = true;
  const settingsCard = element("div", "pf-c-card kx-settings-card");
  const settingsTitle = element("div", "pf-c-card__title");
  settingsTitle.append(element("h3", "pf-c-title pf-m-lg", "Print settings"));
  state.settings = element("div", "pf-c-card__body kx-settings");
  settingsCard.append(settingsTitle, state.settings);
  section.append(header, state.message, state.source, state.disagreements, formatsTitle, state.scaleBar,
    filterForm, state.count, state.formats, state.emptyNote, addForm(state), settingsCard);
  state.section = section;
  return section;
}

function newState(model, queue) {
  return {
    model, queue, title: model, queues: [], heading: null, report: null, listing: null, scale: 1, generation: 0, previewRequest: 0,
    previewTimer: 0, settingErrors: new Map(), byFormat: new Map(),
  };
}

// Finds the models and queues, and shows every model that kxlabels can
// report on; the others are listed with the tool's message.
async function showModels() {
  const pageMessage = document.getElementById("page-message");
  const container = document.getElementById("models");
  const absent = document.getElementById("absent-models");
  container.replaceChildren();
  pageMessage.replaceChildren();
  try {
    const [models, queues] = await Promise.all([findModels(), findQueues()]);
    const states = models.map((model) => newState(model, queueOfModel(model, queues)));
    const reports = await Promise.all(states.map((state) =>
      readReport(state.model, state.queue).catch((error) => error)));
    const absentItems = [];
    for (const [i, state] of states.entries()) {
      if (reports[i] instanceof Error) {
        absentItems.push(element("li", "", `${state.model}: ${reports[i].message}`));
        continue;
      }
      container.append(buildSection(state, queues));
      await reload(state, reports[i]);
    }
    absent.querySelector("ul").replaceChildren(...absentItems);
    absent.hidden = absentItems.length === 0;
    if (container.childElementCount === 0) {
      pageMessage.append(alert("info", "No label printer model has its files here."));
    }
  } catch (error) {
    pageMessage.append(alert("danger", "The label printer models could not be found.", error.message));
  }
}

// With limited access the page starts no tool and says how to get access;
// when it is turned on in the shell, the page reads everything.
function onAccess(admin) {
  const page = document.getElementById("page");
  document.getElementById("limited-access").hidden = admin;
  document.getElementById("reload-all").hidden = !admin;
  document.body.dataset.access = admin ? "admin" : "limited";
  page.setAttribute("aria-busy", "true");
  const shown = admin ? track(showModels()) : Promise.resolve(clearPage());
  shown.finally(() => {
    page.setAttribute("aria-busy", "false");
    document.body.dataset.ready = "true";
  });
}

function clearPage() {
  document.getElementById("models").replaceChildren();
  document.getElementById("page-message").replaceChildren();
  document.getElementById("absent-models").hidden = true;
}

followShellStyle();
document.body.dataset.pending = "0";
document.getElementById("reload-all").addEventListener("click", () => track(showModels()));
followAdminAccess(onAccess);
