# -*- coding: utf-8 -*-
# Copyright: the kx label-printer tools maintainers
# Apache License 2.0 (see LICENSE in the project)
"""What the format modules share: asking kxformatlpr --dry-run --json what
a request makes, and comparing that with the formats that kxlabels --json
reports. No fitting rule lives here: the tool that owns them answers."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import subprocess
from concurrent.futures import ThreadPoolExecutor

# The shape of kxformatlpr --dry-run --json that these modules read
# (kxformatlpr(8)).
DRY_RUN_VERSION = 1
# A spec id but its clock: the tape, the name's length and the size. The
# dry run gives these twenty characters of the spec id the run would make.
SPEC_ID_WITHOUT_CLOCK = 20
# How many dry runs run at once.
DRY_RUN_WORKERS = 8
# The files of a format as kxlabels reports them, and which of them a model
# uses: the PPD only where kxlabels read it (a tape model with its queue).
MODEL_FILES = ('func', 'paperinf', 'imaging_area')


def formats_named(report, name):
    """The formats of that name, those that the func file lists first. A
    name whose bytes are not UTF-8 (kxlabels gives them in name_hex) is no
    name a task can give, even where its text reads the same."""
    named = [f for f in report['formats'] if f['name'] == name and 'name_hex' not in f]
    return sorted(named, key=lambda f: not f['files']['func'])


def shown_name(format_):
    """The name as results and diffs show it: a name that is not UTF-8 by
    kxlabels' display text, each stray byte escaped, so that it is never
    taken for the UTF-8 name it may look like."""
    return format_.get('name_text') or format_['name']


def in_every_file(format_):
    """True when every file that the model uses holds the format (a file
    kxlabels does not look at, such as a roll-label model's PPD, is null)."""
    return all(present is not False for present in format_['files'].values())


def asks_for(format_, width, height):
    """True when kxlabels says that a request of this width and height, under
    the format's name, makes this same format: its width falls in the
    format's width_requests and its height is the format's. False means
    only that the dry run must tell."""
    requests = format_.get('width_requests')
    if not requests:
        return False
    return requests['min'] <= width <= requests['max'] and height == format_['height_mm']


def is_made(format_, plan):
    """True when the format is the one the tool would make of the request:
    the same tape and size, as the spec ids record them."""
    return format_['spec_id'][:SPEC_ID_WITHOUT_CLOCK] == plan['spec_id'][:SPEC_ID_WITHOUT_CLOCK]


def add_switches(printer, name, width, height):
    return ['-P', printer, '-n', name, '-w', str(width), '-h', str(height)]


def delete_switches(printer, name):
    return ['-P', printer, '-d', name]


def spec_id_delete_switches(printer, spec_id):
    """A delete of exactly the format of that spec id, whatever its name's
    bytes, and never another of the same name."""
    return ['-P', printer, '--delete-spec-id', spec_id]


def refusal_reason(plan, err):
    """Why the tool refuses or would fail a request, in its own words: the
    lines it writes on standard error (the usage listing, which says no
    reason, stays out), else what the failing run would print."""
    text = (err or '').strip()
    if not text and plan.get('outcome') != 'usage':
        text = (plan.get('stdout') or '').strip()
    return text or 'kxformatlpr refused the request (outcome %s)' % plan.get('outcome')


def dry_run_args(tool, switches):
    return [tool, '--dry-run', '--json'] + switches


def read_dry_run(module, args, rc, out, err):
    """The --dry-run --json document that the command `args` printed, and
    None; or the document and a dict of why the run would not be done (msg,
    outcome, cmd), when the tool refuses the request or the run would fail.
    A tool that answers no document of the version read here fails the
    task."""
    try:
        plan = json.loads(out)
    except ValueError as error:
        if rc != 0 and err.strip():
            # Refused before any document: a spec id that names no single
            # format (kxformatlpr(8), --delete-spec-id).
            return None, dict(msg=err.strip(), outcome='refused', cmd=args)
        module.fail_json(msg='%s printed no JSON: %s' % (' '.join(args[:3]), error), rc=rc,
                         cmd=args, stdout=out, stderr=err)
    if not isinstance(plan, dict) or plan.get('version') != DRY_RUN_VERSION:
        version = plan.get('version') if isinstance(plan, dict) else None
        module.fail_json(msg='%s gave version %s; this collection reads version %d'
                             % (' '.join(args[:3]), version, DRY_RUN_VERSION))
    if plan['outcome'] in ('done', 'not_found'):
        return plan, None
    # Nothing was run but the dry run, which changes nothing: no rc of a
    # tool's run is reported, and the outcome says what the tool made of it.
    return plan, dict(msg=refusal_reason(plan, err), outcome=plan['outcome'], cmd=args)


def dry_run(module, tool, switches):
    """What the tool would do with the switches, as read_dry_run reads it."""
    args = dry_run_args(tool, switches)
    rc, out, err = module.run_command(args)
    return read_dry_run(module, args, rc, out, err)


def run_tool(args):
    """Runs a tool as module.run_command would, and returns the same (rc,
    stdout, stderr), without run_command's hook in the child, which makes
    every start a full fork of the module's process (a few ms, which a
    site's dozens of formats feel). The hook puts back the signals that
    Python ignores; subprocess's restore_signals does that for SIGPIPE and
    SIGXFSZ, the only ones it changes. No shell, standard input empty."""
    process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    out, err = process.communicate()
    return (process.returncode, out.decode('utf-8', 'surrogateescape'),
            err.decode('utf-8', 'surrogateescape'))


def dry_runs(module, tool, requests, workers=DRY_RUN_WORKERS):
    """dry_run for each list of switches, in their order. The dry runs
    change nothing and take the tools' locks shared, so several run at
    once: a site's formats cost a few program starts' time, not one each."""
    commands = [dry_run_args(tool, switches) for switches in requests]
    if not commands:
        return []
    with ThreadPoolExecutor(max_workers=min(workers, len(commands))) as pool:
        outputs = list(pool.map(run_tool, commands))
    return [read_dry_run(module, args, rc, out, err)
            for args, (rc, out, err) in zip(commands, outputs)]


def would_change(plan):
    return dict((file_, state['would_change']) for file_, state in plan['files'].items())


def describe(format_):
    """A format as the diffs show it: the same fields before and after, in
    check mode too."""
    if format_ is None:
        return {'state': 'absent'}
    return {'state': 'present', 'name': shown_name(format_), 'tape': format_['tape'],
            'width_mm': format_['width_mm'], 'height_mm': format_['height_mm'],
            'files': dict(format_['files'])}


def expected_files(report):
    """The files that a format the tool makes is in, as kxlabels would
    report them: the PPD only where the report reads it."""
    files = dict((file_, True) for file_ in MODEL_FILES)
    files['ppd'] = True if report['ppd_used'] else None
    return files


def describe_made(name, plan, report):
    """The format that the dry run's request makes, as describe() shows the
    format kxlabels finds after the run."""
    made = plan['made']
    return {'state': 'present', 'name': name, 'tape': made['tape'],
            'width_mm': made['width_mm'], 'height_mm': made['height_mm'],
            'files': expected_files(report)}


def shortfall(present, plan, after):
    """What a run that ended with status 0 left undone of the request, or
    None when the host is as asked: `after` are the formats of the name
    that kxlabels finds after it."""
    if not present:
        return 'the format is still there' if after else None
    if not after:
        return 'there is no format of that name'
    if not is_made(after[0], plan):
        return 'the format is not the one its dry run made (%s)' % after[0]['spec_id']
    missing = sorted(file_ for file_, there in after[0]['files'].items() if there is False)
    if missing:
        return 'the format is missing from: %s' % ', '.join(missing)
    return None
