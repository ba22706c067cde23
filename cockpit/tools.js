// The page's only way to the system: the label tools and two look-ups, each
// started by cockpit.spawn as root (superuser "require") with an argument
// list, never through a shell, and each bounded by a timeout. The page
// starts none of them without administrative access (access.js).
//
// The tools are started by their installed names, which the package puts on
// root's PATH (/usr/sbin): kxlabels, kxtestlabel, kxformatlpr_<model>,
// kxprintset_<model>.
// The page knows no rule of the tools: sizes, tapes and what a run would
// change come from kxlabels --json and kxformatlpr --dry-run --json.

/* global cockpit */

// How long a read (a report, a dry run, a look-up) and a change may take.
export const READ_TIMEOUT_MS = 30000;
export const CHANGE_TIMEOUT_MS = 120000;

// The folder of the driver's per-model programs, and of the CUPS queues' PPDs.
const KELVOX_ROOT = "/opt/kelvox";
const PPD_FOLDER = "/etc/cups/ppd";

// Runs `argv` as root and resolves with {status, stdout, stderr} however the
// program ends; rejects only when it could not be run or gave no answer
// within `timeoutMs` (it is then stopped).
export function runTool(argv, timeoutMs) {
  return new Promise((resolve, reject) => {
    let settled = false;
    const process = cockpit.spawn(argv, { superuser: "require", err: "message" });
    const timer = window.setTimeout(() => {
      settled = true;
      process.close("timeout");
      reject(new Error(`${argv[0]} gave no answer within ${timeoutMs / 1000} seconds; it was stopped.`));
    }, timeoutMs);
    const finish = (result) => {
      window.clearTimeout(timer);
      if (!settled) {
        settled = true;
        result instanceof Error ? reject(result) : resolve(result);
      }
    };
    process.then(
      (stdout, stderr) => finish({ status: 0, stdout: stdout || "", stderr: stderr || "" }),
      (failure, stdout) => {
        if (failure.exit_status === undefined && failure.exit_signal === undefined) {
          finish(new Error(`${argv[0]}: ${cockpit.message(failure)}`));
        } else {
          finish({
            status: failure.exit_status ?? 128 + failure.exit_signal,
            stdout: stdout || "",
            stderr: failure.message || "",
          });
        }
      });
  });
}

// What a person should read of a run that failed: its standard error, then
// its standard output (the usage listing, a system error text), as they are.
export function toolMessage(result) {
  return [result.stderr, result.stdout].map((text) => text.trimEnd()).filter(Boolean).join("\n");
}

// The models whose programs are installed: the kxprintset_<model> names in
// /opt/kelvox/<model>/bin, where the package (and the driver) puts them.
export async function findModels() {
  const result = await runTool(
    ["find", KELVOX_ROOT, "-mindepth", "3", "-maxdepth", "3", "-path", `${KELVOX_ROOT}/*/bin/kxprintset_*`,
      "-printf", "%f\\n"],
    READ_TIMEOUT_MS);
  if (result.status !== 0) {
    throw new Error(toolMessage(result) || `find ${KELVOX_ROOT} ended with status ${result.status}`);
  }
  const models = result.stdout.split("\n").filter(Boolean).map((name) => name.slice("kxprintset_".length));
  return [...new Set(models)].sort();
}

// The CUPS queues: the PPDs in /etc/cups/ppd, each with the model name that
// its *ModelName line gives and the name people know it by, its *NickName
// (either may be ""). A queue is offered to the model whose id ends its
// model name, letters and digits only ("Kelvox LT-7100" is lt7100's); the
// person may pick another.
export async function findQueues() {
  const result = await runTool(
    ["find", PPD_FOLDER, "-mindepth", "1", "-maxdepth", "1", "-type", "f", "-name", "*.ppd",
      "-printf", "queue %f\\n", "-exec", "grep", "-a", "-m", "2", "-E", "^\\*(ModelName|NickName):", "{}", ";"],
    READ_TIMEOUT_MS);
  const queues = [];
  const value = (line, key) => line.slice(key.length).trim().replace(/^"|"$/g, "");
  for (const line of result.stdout.split("\n")) {
    const queue = queues[queues.length - 1];
    if (line.startsWith("queue ")) {
      queues.push({ name: line.slice("queue ".length, -".ppd".length), modelName: "", nickName: "" });
    } else if (line.startsWith("*ModelName:") && queue) {
      queue.modelName = value(line, "*ModelName:");
    } else if (line.startsWith("*NickName:") && queue) {
      queue.nickName = value(line, "*NickName:");
    }
  }
  return queues.sort((a, b) => a.name.localeCompare(b.name));
}

// The queue offered first to `model`, or "".
export function queueOfModel(model, queues) {
  const match = queues.find((queue) => queue.modelName.toLowerCase().replace(/[^a-z0-9]/g, "").endsWith(model));
  return match ? match.name : "";
}

// kxlabels --json of a model (and of the queue's PPD): the parsed document,
// or an Error with the tool's message.
export async function readReport(model, queue) {
  const argv = ["kxlabels", "--json", model];
  if (queue) {
    argv.push(queue);
  }
  const result = await runTool(argv, READ_TIMEOUT_MS);
  if (result.status !== 0) {
    throw new Error(toolMessage(result) || `kxlabels ended with status ${result.status}`);
  }
  return JSON.parse(result.stdout);
}

// The printer name given to the per-model tools: the queue, or the model id
// when there is none (kxprintset only shows it; kxformatlpr names the PPD by
// it, and says so when it is missing).
function printerOf(model, queue) {
  return queue || model;
}

// kxprintset's full listing: each option with its title and either its items
// ({value, title}) or numeric. The custom labels that the listing adds to
// -media ("NAME : NAME") are left out: they are the report's formats, which
// `formatNames` (a Set) holds.
export async function readSettingsListing(model, queue, formatNames) {
  const result = await runTool([`kxprintset_${model}`, "-P", printerOf(model, queue)], READ_TIMEOUT_MS);
  if (result.status !== 0) {
    throw new Error(toolMessage(result));
  }
  const options = new Map();
  let current = null;
  for (const line of result.stdout.split("\n")) {
    const head = /^ (-[a-z]+) *: (.*)$/.exec(line);
    if (head) {
      current = { option: head[1], title: head[2].trim(), items: [], numeric: false };
      options.set(current.option.slice(1), current);
    } else if (/^ -rcfile/.test(line)) {
      current = null;
    } else if (current && line === "   numerical value") {
      current.numeric = true;
    } else if (current && line.startsWith("   ")) {
      const text = line.slice(3);
      const at = text.indexOf(" : ");
      const title = text.slice(at + 3);
      const isCustomLabel = current.option === "-media" && formatNames.has(title) && text.startsWith(title);
      if (!isCustomLabel && at > 0) {
        current.items.push({ value: text.slice(0, at).trim(), title });
      }
    }
  }
  return options;
}

// kxformatlpr --dry-run --json with `switches` (an add's or a delete's):
// the parsed document, whatever its outcome, or an Error when there was no
// document.
async function dryRun(model, queue, switches) {
  const result = await runTool(
    [`kxformatlpr_${model}`, "--dry-run", "--json", "-P", printerOf(model, queue), ...switches], READ_TIMEOUT_MS);
  try {
    return JSON.parse(result.stdout);
  } catch (error) {
    throw new Error(toolMessage(result) || `kxformatlpr --dry-run ended with status ${result.status}`);
  }
}

export function dryRunAdd(model, queue, name, width, height) {
  return dryRun(model, queue, ["-n", name, "-w", width, "-h", height]);
}

// A format is named to the tools by its spec id, never by its name: a name
// whose bytes are not UTF-8 cannot be passed at all, and a twin name
// planted in the model files could be taken for it.
export function dryRunDelete(model, queue, specId) {
  return dryRun(model, queue, ["--delete-spec-id", specId]);
}

export function addFormat(model, queue, name, width, height) {
  return runTool([`kxformatlpr_${model}`, "-P", printerOf(model, queue), "-n", name, "-w", width, "-h", height],
    CHANGE_TIMEOUT_MS);
}

export function deleteFormat(model, queue, specId) {
  return runTool([`kxformatlpr_${model}`, "-P", printerOf(model, queue), "--delete-spec-id", specId],
    CHANGE_TIMEOUT_MS);
}

// kxprintset_<model> -P <printer> -<option> <value>.
export function setSetting(model, queue, option, value) {
  return runTool([`kxprintset_${model}`, "-P", printerOf(model, queue), `-${option}`, String(value)],
    CHANGE_TIMEOUT_MS);
}

// The custom label format of `specId` as the default media.
export function selectFormatMedia(model, queue, specId) {
  return runTool([`kxprintset_${model}`, "-P", printerOf(model, queue), "--media-spec-id", specId],
    CHANGE_TIMEOUT_MS);
}

// kxtestlabel --spec-id: one test label of the format on the queue, sent to
// the local scheduler; its standard output says the job ("request id is
// office-12 (1 file(s))").
export function printTestLabel(model, queue, specId) {
  return runTool(["kxtestlabel", "--spec-id", specId, "--", model, queue], CHANGE_TIMEOUT_MS);
}
