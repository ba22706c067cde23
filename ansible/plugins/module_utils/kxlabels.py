# -*- coding: utf-8 -*-
# Copyright: the kx label-printer tools maintainers
# Apache License 2.0 (see LICENSE in the project)
"""What the modules share: finding the tools on the managed host and
reading its state with kxlabels --json."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json

# The shape of kxlabels --json that these modules read (kxlabels(8)).
REPORT_VERSION = 1


def model_bin_dir(model):
    """The folder of a model's programs, as the driver package lays it out."""
    return '/opt/kelvox/%s/bin' % model


def find_tool(module, name, model=None):
    """The path of a tool: in the model's own folder, on the PATH or in the
    sbin folders. Fails the task when it is nowhere. Only a model that
    kxlabels has accepted names a folder: kxlabels itself is looked for
    without one, so a model id such as "../../tmp/x" never chooses what runs."""
    folders = [model_bin_dir(model)] if model is not None else []
    path = module.get_bin_path(name, opt_dirs=folders)
    if path is None:
        module.fail_json(msg='%s was not found on the host; is the kx-label-tools package '
                             'installed?' % name)
    return path


def tool_message(rc, out, err):
    """What a tool said about a failure: its standard error, else its
    standard output, else its status."""
    text = (err or '').strip() or (out or '').strip()
    return text or 'exit status %d' % rc


def try_report(module, model, printer=None):
    """The host's formats and settings of `model` as kxlabels reports them
    (with the PPD of `printer` when given), and None; or None and a dict of
    what went wrong (msg and the details), when kxlabels fails.

    The model and the printer come after "--", so that a value that begins
    with "-" is a name, never an option of kxlabels. kxlabels knows the
    models: an id it does not know is its error, which names them."""
    args = [find_tool(module, 'kxlabels'), '--json', '--', model]
    if printer is not None:
        args.append(printer)
    rc, out, err = module.run_command(args)
    if rc != 0:
        return None, dict(msg=tool_message(rc, out, err), rc=rc, cmd=args, stdout=out,
                          stderr=err)
    try:
        report = json.loads(out)
    except ValueError as error:
        return None, dict(msg='kxlabels --json printed no JSON: %s' % error, stdout=out)
    if not isinstance(report, dict) or report.get('version') != REPORT_VERSION:
        version = report.get('version') if isinstance(report, dict) else None
        return None, dict(msg='kxlabels --json gave version %s; this collection reads version %d'
                              % (version, REPORT_VERSION))
    return report, None


def read_report(module, model, printer=None, **result):
    """The report of try_report. A failure of kxlabels fails the task with
    its message, and with `result` (such as changed=True after a run that
    changed the host)."""
    report, failure = try_report(module, model, printer)
    if failure is not None:
        result.update(failure)
        module.fail_json(**result)
    return report


def report_after_run(module, tool, rc, result, model, printer=None):
    """The report once `tool` has ended with status `rc`. A failure of
    kxlabels then fails the task with `result`, and changed as the run's
    status says: a run that ended with status 0 changed the host, one that
    failed changed nothing (the tools change their files all or none)."""
    report, failure = try_report(module, model, printer)
    if failure is not None:
        result.update(changed=rc == 0, msg='%s ended with status %d; then kxlabels failed: %s'
                                           % (tool, rc, failure['msg']))
        module.fail_json(**result)
    return report
