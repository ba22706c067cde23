// Pictures of label formats, to scale: the label's length runs across, the
// tape's width down. Every format of a model is drawn at the model's one
// scale, so that the pictures compare as the labels do; a label too long for
// the page is drawn with a break in its middle, and its length is written
// on it. Texts go in with textContent only.

const SVG = "http://www.w3.org/2000/svg";

// Pixels per millimetre at most and at least, the widest picture across a
// label's width, and the longest picture before a label is broken.
const MAX_SCALE = 4;
const MIN_SCALE = 1;
const MAX_ACROSS_PX = 200;
export const MAX_LENGTH_PX = 640;
// A broken label shows this much of its start and of its end, and a gap.
const BROKEN_HEAD_PX = 440;
const BROKEN_TAIL_PX = 140;
const BREAK_GAP_PX = 24;

// The width of what a format is printed on: the tape's full width, or the
// label's own width on a roll-label printer (no tape).
export function stockWidth(tapeWidthMm, widthMm) {
  return tapeWidthMm ?? widthMm;
}

// The scale (px per mm) of a model's pictures, from the widest stock of its
// formats: large for narrow tape, smaller for wide roll labels.
export function chooseScale(formats) {
  const widest = Math.max(0, ...formats.map((f) => stockWidth(f.tape_width_mm, f.width_mm)));
  if (widest <= 0) {
    return MAX_SCALE;
  }
  return Math.max(MIN_SCALE, Math.min(MAX_SCALE, MAX_ACROSS_PX / widest));
}

// A name as a person should see it: each control character written as an
// escape (\x1b), and each character that reorders or hides text (the
// bidirectional controls, the zero-width ones, the byte order mark) as
// \u202e, so that none acts on the page, turns the text around it, or makes
// two names look alike.
export function visibleText(text) {
  // eslint-disable-next-line no-control-regex
  return text.replace(/[\u0000-\u001f\u007f-\u009f]/g,
    (c) => "\\x" + c.charCodeAt(0).toString(16).padStart(2, "0"))
    .replace(/[\u200b-\u200f\u202a-\u202e\u2066-\u2069\ufeff]/g,
      (c) => "\\u" + c.charCodeAt(0).toString(16).padStart(4, "0"));
}

// What a format's name shows: kxlabels gives a name whose bytes are not
// UTF-8 as a display text with each such byte as \xc9 (name_text), beside
// the bytes (name_hex); "name" would show it as another, UTF-8, name.
export function formatName(format) {
  return visibleText(format.name_text ?? format.name);
}

function svgElement(name, attributes) {
  const element = document.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attributes)) {
    element.setAttribute(key, String(value));
  }
  return element;
}

function svgText(x, y, text, className) {
  const element = svgElement("text", { x, y, class: className });
  element.textContent = text;
  return element;
}

function mm(value) {
  return `${value} mm`;
}

// A zigzag across the picture's height at x, for a break.
function zigzag(x, height) {
  const points = [];
  const steps = Math.max(2, Math.round(height / 6));
  for (let i = 0; i <= steps; i++) {
    points.push(`${x + (i % 2 ? 4 : -4)},${(height * i) / steps}`);
  }
  return svgElement("polyline", { points: points.join(" "), class: "break-line" });
}

// The SVG picture of one label: `label` has widthMm (printed), heightMm
// (length), tapeWidthMm (null without tape), heatShrink, selected and a
// description for readers of the page that do not see it.
export function drawLabel(label, scale) {
  const stockMm = stockWidth(label.tapeWidthMm, label.widthMm);
  const across = stockMm * scale;
  const fullLength = label.heightMm * scale;
  const broken = fullLength > MAX_LENGTH_PX;
  const length = broken ? BROKEN_HEAD_PX + BREAK_GAP_PX + BROKEN_TAIL_PX : fullLength;
  const svg = svgElement("svg", {
    width: length,
    height: across,
    viewBox: `0 0 ${length} ${across}`,
    role: "img",
    class: "label-drawing" + (label.heatShrink ? " heat-shrink" : "") + (label.selected ? " selected" : ""),
    "data-length-mm": label.heightMm,
    "data-stock-mm": stockMm,
    "data-broken": broken ? "true" : "false",
  });
  const title = svgElement("title", {});
  title.textContent = label.description;
  svg.append(title);

  const printed = label.widthMm * scale;
  const margin = (across - printed) / 2;
  const pieces = broken
    ? [[0, BROKEN_HEAD_PX], [BROKEN_HEAD_PX + BREAK_GAP_PX, BROKEN_TAIL_PX]]
    : [[0, length]];
  for (const [x, width] of pieces) {
    svg.append(svgElement("rect", { x, y: 0, width, height: across, class: "stock" }));
    svg.append(svgElement("rect", { x, y: margin, width, height: printed, class: "printable" }));
  }
  if (broken) {
    svg.append(zigzag(BROKEN_HEAD_PX, across), zigzag(BROKEN_HEAD_PX + BREAK_GAP_PX, across));
  }
  if (label.heatShrink) {
    // A tube's two layers meet at its edges: marked by a line each.
    svg.append(svgElement("line", { x1: 0, y1: 1, x2: length, y2: 1, class: "tube-edge" }));
    svg.append(svgElement("line", { x1: 0, y1: across - 1, x2: length, y2: across - 1, class: "tube-edge" }));
  }
  if (across >= 12) {
    const caption = broken ? `${mm(label.heightMm)}, shortened` : mm(label.heightMm);
    svg.append(svgText(6, across / 2, caption, "length-caption"));
  }
  return svg;
}

// A scale bar: `lengthMm` at `scale`, with its length written beside it.
export function drawScaleBar(scale) {
  const lengthMm = scale >= 2 ? 10 : 50;
  const px = lengthMm * scale;
  const svg = svgElement("svg", {
    width: px + 80,
    height: 24,
    viewBox: `0 0 ${px + 80} 24`,
    role: "img",
    class: "scale-bar",
    "data-px-per-mm": scale,
  });
  const title = svgElement("title", {});
  title.textContent = `Scale: this bar is ${lengthMm} mm; every label of this model is drawn at the same scale.`;
  svg.append(title);
  svg.append(svgElement("line", { x1: 1, y1: 12, x2: px + 1, y2: 12, class: "bar" }));
  svg.append(svgElement("line", { x1: 1, y1: 6, x2: 1, y2: 18, class: "bar" }));
  svg.append(svgElement("line", { x1: px + 1, y1: 6, x2: px + 1, y2: 18, class: "bar" }));
  svg.append(svgText(px + 8, 16, mm(lengthMm), "scale-caption"));
  return svg;
}
