// The page: one section per installed model, each with its formats drawn to
// scale, a form to add one with a live preview, and the print settings.
// Everything shown comes from the tools (tools.js); every change runs one
// and then reads the files anew. Names and the tools' messages are put in
// with textContent, never as HTML.

import {
  addFormat, deleteFormat, dryRunAdd, dryRunDelete, findModels, findQueues, queueOfModel, readReport,
  readSettingsListing, setSetting, toolMessage,
} from "./tools.js";
import { chooseScale, drawLabel, drawScaleBar, visibleText } from "./drawing.js";

const PREVIEW_DELAY_MS = 300;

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

// A labelled form control: a wrapper with a <label for> and the control.
function labelled(labelText, control) {
  const wrapper = element("div", "field");
  const label = element("label", "", labelText);
  label.htmlFor = control.id;
  wrapper.append(label, control);
  return wrapper;
}

function button(text, className) {
  const made = element("button", className, text);
  made.type = "button";
  return made;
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
  state.notice.textContent = "";
  state.message.replaceChildren(element("strong", "", title));
  if (text) {
    state.message.append(element("pre", "tool-output", text));
  }
  state.message.hidden = false;
  state.message.focus();
}

function showNotice(state, title, text) {
  state.message.hidden = true;
  state.message.replaceChildren();
  state.notice.replaceChildren(element("span", "", title));
  if (text) {
    state.notice.append(element("pre", "tool-output", text));
  }
}

function clearMessages(state) {
  state.message.hidden = true;
  state.message.replaceChildren();
  state.notice.replaceChildren();
}

// ---- Reading and drawing a model -------------------------------------------

// Reads the model's report (unless it was just read) and kxprintset's
// listing anew and draws them. A failure is shown, and what was drawn
// before stays.
async function reload(state, readAlready = null) {
  try {
    const report = readAlready || await readReport(state.model, state.queue);
    const names = report.formats.filter((f) => f.files.func).map((f) => f.name);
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

function render(state) {
  const { report } = state;
  state.scale = chooseScale(report.formats);
  const where = report.ppd_used
    ? `the model's files and the PPD of the queue ${report.printer}`
    : report.printer
      ? `the model's files (this model's PPD holds no formats, so the PPD of ${report.printer} is left alone)`
      : "the model's files (no CUPS queue chosen, so no PPD is read)";
  state.source.textContent = `${report.formats.length} custom label formats, read from ${where}.`;
  state.formatsTitle.textContent = "Formats";

  const byFormat = new Map(report.formats.map((f) => [f.spec_id, []]));
  const mediaNotes = [];
  const modelNotes = [];
  for (const text of report.disagreements) {
    const format = report.formats.find((f) => text.includes(f.spec_id));
    if (format) {
      byFormat.get(format.spec_id).push(text);
    } else if (/\bMedia\b/.test(text)) {
      mediaNotes.push(text);
    } else {
      modelNotes.push(text);
    }
  }
  fillList(state.disagreements, modelNotes, "disagreement");
  state.disagreements.hidden = modelNotes.length === 0;

  state.scaleBar.replaceChildren(drawScaleBar(state.scale));
  const cards = document.createDocumentFragment();
  for (const format of report.formats) {
    cards.append(formatCard(state, format, byFormat.get(format.spec_id)));
  }
  state.formats.replaceChildren(cards);
  state.emptyNote.hidden = report.formats.length > 0;
  renderSettings(state, mediaNotes);
}

function fillList(list, texts, className) {
  list.replaceChildren(...texts.map((text) => element("li", className, visibleText(text))));
}

function formatCard(state, format, disagreements) {
  const name = visibleText(format.name);
  const card = element("li", "format" + (format.selected ? " selected" : ""));
  card.dataset.specId = format.spec_id;
  const heading = element("h4", "format-name", name);
  heading.id = `format-${state.model}-${format.spec_id}`;
  card.setAttribute("aria-labelledby", heading.id);
  const size = sizeInWords(format.width_mm, format.height_mm, format.tape, format.tape_width_mm,
    format.heat_shrink);
  const drawing = element("div", "drawing");
  drawing.append(drawLabel({
    widthMm: format.width_mm,
    heightMm: format.height_mm,
    tapeWidthMm: format.tape_width_mm,
    heatShrink: format.heat_shrink,
    selected: format.selected,
    description: `${name}: ${size}`,
  }, state.scale));

  const facts = element("div", "facts");
  const badges = element("p", "badges");
  if (format.selected) {
    badges.append(element("span", "badge badge-selected", "Default media"));
  }
  if (format.heat_shrink) {
    badges.append(element("span", "badge badge-heat-shrink", "Heat-shrink tube"));
  }
  const specId = element("p", "spec-id", "Spec id ");
  specId.append(element("code", "", format.spec_id));
  facts.append(heading, badges, element("p", "size", size), specId, fileList(format));
  if (disagreements.length > 0) {
    const list = element("ul", "disagreements");
    fillList(list, disagreements, "disagreement");
    facts.append(list);
  }

  const actions = element("div", "actions");
  const select = button(format.selected ? "Default media" : "Use as default media", "select-format");
  select.disabled = format.selected || !format.files.func;
  select.setAttribute("aria-describedby", heading.id);
  select.addEventListener("click", () => selectFormat(state, format));
  const remove = button("Delete…", "delete-format danger");
  remove.setAttribute("aria-describedby", heading.id);
  remove.addEventListener("click", () => confirmDelete(state, format, remove));
  actions.append(select, remove);
  card.append(drawing, facts, actions);
  return card;
}

// Which files hold the format's line; a missing one is marked.
function fileList(format) {
  const files = [["func", "func"], ["paperinf", "paperinf"], ["imaging_area", "ImagingArea"], ["ppd", "PPD"]];
  const list = element("ul", "files");
  list.setAttribute("aria-label", "Files that hold the format");
  for (const [key, title] of files) {
    const present = format.files[key];
    if (present === null) {
      continue;
    }
    const item = element("li", present ? "file-present" : "file-missing", present ? title : `${title}: missing`);
    list.append(item);
  }
  if (format.selected) {
    list.append(element("li", "file-present", "rc (default media)"));
  }
  return list;
}

// ---- Print settings --------------------------------------------------------

function renderSettings(state, mediaNotes) {
  const rows = document.createDocumentFragment();
  for (const [key, value] of Object.entries(state.report.settings)) {
    const listing = state.listing.get(key);
    rows.append(settingRow(state, key, value, listing, key === "media" ? mediaNotes : []));
  }
  state.settings.replaceChildren(rows);
}

function settingRow(state, key, value, listing, notes) {
  const form = element("form", "setting");
  form.dataset.option = key;
  const id = `setting-${state.model}-${key}`;
  let control;
  if (!listing || listing.numeric) {
    control = element("input");
    control.type = "number";
    control.step = "1";
    control.inputMode = "numeric";
    control.required = true;
    control.value = String(value);
  } else {
    control = element("select");
    const items = listing.items.map((item) => ({ value: item.value, title: `${item.title} (${item.value})` }));
    if (key === "media") {
      for (const format of state.report.formats.filter((f) => f.files.func)) {
        items.push({ value: format.name, title: `${visibleText(format.name)} (custom format)` });
      }
    }
    if (!items.some((item) => item.value === String(value))) {
      items.push({ value: String(value), title: `${visibleText(String(value))} (as the rc file has it)` });
    }
    for (const item of items) {
      const option = element("option", "", item.title);
      option.value = item.value;
      option.selected = item.value === String(value);
      control.append(option);
    }
  }
  control.id = id;
  control.name = key;
  const title = listing ? `${listing.title} (-${key})` : `-${key}`;
  const submit = element("button", "", "Set");
  submit.type = "submit";
  submit.setAttribute("aria-label", `Set ${title}`);
  const label = element("label", "", title);
  label.htmlFor = id;
  form.append(label, control, submit);
  if (notes.length > 0) {
    const list = element("ul", "disagreements");
    fillList(list, notes, "disagreement");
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
  return track(whileBusy(state, async () => {
    const result = await setSetting(state.model, state.queue, "media", format.name);
    if (result.status !== 0) {
      showFailure(state, `kxprintset_${state.model} did not select “${visibleText(format.name)}”.`,
        toolMessage(result));
    } else {
      showNotice(state, `“${visibleText(format.name)}” is the default media now.`);
    }
  }));
}

function changeSetting(state, key, value) {
  return track(whileBusy(state, async () => {
    const result = await setSetting(state.model, state.queue, key, value);
    if (result.status !== 0) {
      showFailure(state, `kxprintset_${state.model} refused -${key} ${visibleText(value)}.`, toolMessage(result));
    } else {
      showNotice(state, `-${key} is ${visibleText(value)} now.`);
    }
  }));
}

function confirmDelete(state, format, control) {
  const dialog = document.getElementById("confirm-delete");
  dialog.querySelector(".confirm-name").textContent = visibleText(format.name);
  dialog.querySelector(".confirm-model").textContent = state.model;
  dialog.returnValue = "";
  dialog.addEventListener("close", () => {
    if (dialog.returnValue === "delete") {
      deleteNamed(state, format);
    } else if (control.isConnected) {
      control.focus();
    }
  }, { once: true });
  dialog.showModal();
}

function deleteNamed(state, format) {
  const name = visibleText(format.name);
  return track(whileBusy(state, async () => {
    const dry = await dryRunDelete(state.model, state.queue, format.name);
    if (dry.outcome !== "done") {
      showFailure(state, `kxformatlpr_${state.model} would not delete “${name}”; nothing was changed.`,
        [...dry.notes, dry.stdout.trimEnd()].filter(Boolean).join("\n"));
      return;
    }
    const result = await deleteFormat(state.model, state.queue, format.name);
    if (result.status !== 0) {
      showFailure(state, `kxformatlpr_${state.model} could not delete “${name}”.`, toolMessage(result));
    } else {
      showNotice(state, `Deleted “${name}”.`, toolMessage(result));
    }
  }));
}

// ---- Adding, with a preview ------------------------------------------------

function addForm(state) {
  const form = element("form", "add-form");
  form.setAttribute("aria-labelledby", `add-title-${state.model}`);
  const title = element("h3", "", "Add a format");
  title.id = `add-title-${state.model}`;
  const fields = element("div", "fields");
  const input = (key, labelText, type) => {
    const control = element("input");
    control.id = `add-${state.model}-${key}`;
    control.name = key;
    control.type = type;
    control.required = true;
    control.autocomplete = "off";
    if (type === "number") {
      control.min = "1";
      control.step = "1";
      control.inputMode = "numeric";
    }
    fields.append(labelled(labelText, control));
    return control;
  };
  state.addName = input("name", "Name", "text");
  state.addWidth = input("width", "Width (mm)", "number");
  state.addHeight = input("height", "Length (mm)", "number");
  const submit = element("button", "primary", "Add");
  submit.type = "submit";
  fields.append(submit);
  state.preview = element("div", "preview");
  state.preview.setAttribute("aria-live", "polite");
  state.preview.id = `add-preview-${state.model}`;
  form.append(title, element("p", "hint",
    "The tool fits the width to a tape; the preview shows what it would make, in its own words."),
  fields, state.preview);
  form.addEventListener("input", () => schedulePreview(state));
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    submitAdd(state);
  });
  return form;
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
    parts.push(element("p", "preview-size", `Would make ${size}.`));
    const drawing = element("div", "drawing");
    drawing.append(drawLabel({
      widthMm: made.width_mm,
      heightMm: made.height_mm,
      tapeWidthMm: made.tape_width_mm,
      heatShrink: made.heat_shrink,
      selected: false,
      description: `The new format: ${size}`,
    }, state.scale));
    parts.push(drawing);
    const changed = Object.entries(dry.files)
      .filter(([, file]) => file.would_change)
      .map(([, file]) => file.path);
    parts.push(element("p", "preview-files", `Would change: ${changed.join(", ")}.`));
    state.preview.classList.remove("refused");
  } else {
    parts.push(element("p", "preview-refused", "The tool would not add this:"));
    state.preview.classList.add("refused");
  }
  const notes = element("ul", "preview-notes");
  fillList(notes, dry.notes, "note");
  parts.push(notes);
  if (dry.outcome === "failed" && dry.stdout) {
    parts.push(element("pre", "tool-output", visibleText(dry.stdout.trimEnd())));
  }
  state.preview.replaceChildren(...parts);
}

function submitAdd(state) {
  const [name, width, height] = addValues(state);
  window.clearTimeout(state.previewTimer);
  return track(whileBusy(state, async () => {
    const dry = await dryRunAdd(state.model, state.queue, name, width, height);
    state.previewRequest += 1;
    showPreview(state, dry);
    if (dry.outcome !== "done") {
      showFailure(state, `kxformatlpr_${state.model} refuses this format; nothing was changed.`,
        [...dry.notes, dry.stdout.trimEnd()].filter(Boolean).join("\n"));
      return;
    }
    const result = await addFormat(state.model, state.queue, name, width, height);
    if (result.status !== 0) {
      showFailure(state, `kxformatlpr_${state.model} could not add “${visibleText(name)}”.`, toolMessage(result));
      return;
    }
    showNotice(state, `Added “${visibleText(name)}”.`, result.stderr.trimEnd());
    state.addName.value = "";
    state.addWidth.value = "";
    state.addHeight.value = "";
    state.preview.replaceChildren();
  }));
}

// ---- Sections --------------------------------------------------------------

function queuePicker(state, queues) {
  const select = element("select");
  select.id = `queue-${state.model}`;
  const none = element("option", "", "none (no PPD)");
  none.value = "";
  select.append(none);
  for (const queue of queues) {
    const option = element("option", "", queue.modelName ? `${queue.name} (${queue.modelName})` : queue.name);
    option.value = queue.name;
    option.selected = queue.name === state.queue;
    select.append(option);
  }
  select.addEventListener("change", () => {
    state.queue = select.value;
    clearMessages(state);
    track(whileBusy(state, async () => {}));
  });
  return labelled("CUPS queue", select);
}

function buildSection(state, queues) {
  const section = element("section", "model");
  section.dataset.model = state.model;
  section.dataset.generation = "0";
  section.id = `model-${state.model}`;
  const heading = element("h2", "", state.model);
  heading.id = `model-title-${state.model}`;
  section.setAttribute("aria-labelledby", heading.id);
  const header = element("div", "model-header");
  const reloadButton = button("Reload", "reload");
  reloadButton.addEventListener("click", () => {
    clearMessages(state);
    track(whileBusy(state, async () => {}));
  });
  header.append(heading, queuePicker(state, queues), reloadButton);

  state.message = element("div", "message failure");
  state.message.setAttribute("role", "alert");
  state.message.tabIndex = -1;
  state.message.hidden = true;
  state.notice = element("div", "message notice");
  state.notice.setAttribute("role", "status");
  state.source = element("p", "source");
  state.disagreements = element("ul", "disagreements model-disagreements");
  state.disagreements.setAttribute("aria-label", "Disagreements between the files");
  state.formatsTitle = element("h3", "", "Formats");
  state.scaleBar = element("div", "scale");
  state.formats = element("ul", "formats");
  state.formats.setAttribute("aria-label", `Custom label formats of ${state.model}`);
  state.emptyNote = element("p", "empty", "No custom label formats yet.");
  state.emptyNote.hidden = true;
  const settingsTitle = element("h3", "", "Print settings");
  state.settings = element("div", "settings");
  section.append(header, state.message, state.notice, state.source, state.disagreements, state.formatsTitle,
    state.scaleBar, state.formats, state.emptyNote, addForm(state), settingsTitle, state.settings);
  state.section = section;
  return section;
}

function newState(model, queue) {
  return {
    model, queue, report: null, listing: null, scale: 1, generation: 0, previewRequest: 0, previewTimer: 0,
  };
}

// Finds the models and queues, and shows every model that kxlabels can
// report on; the others are listed with the tool's message.
async function start() {
  const page = document.getElementById("page");
  const pageMessage = document.getElementById("page-message");
  const container = document.getElementById("models");
  const absent = document.getElementById("absent-models");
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
      pageMessage.textContent = "No label printer model has its files here.";
    }
  } catch (error) {
    pageMessage.textContent = `The label printer models could not be found: ${error.message}`;
  }
  page.setAttribute("aria-busy", "false");
  document.body.dataset.ready = "true";
}

document.getElementById("reload-all").addEventListener("click", () => window.location.reload());
document.body.dataset.pending = "0";
track(start());
