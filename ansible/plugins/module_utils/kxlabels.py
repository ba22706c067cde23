# -*- coding: utf-8 -*-
# Copyright: the kx label-printer tools maintainers
# Apache License 2.0 (see LICENSE in the project)
"""What both modules share: finding the tools on the managed host and
reading its state with kxlabels --json."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json

# The shape of kxlabels --json that these modules read (kxlabels(8)).
REPORT_VERSION = 1


def model_bin_dir(model):
    """The folder of a model's programs, as the driver package lays it out."""
    return '/opt/kelvox/%s/bin' % model


def find_tool(module, name, model):
    """The path of a tool: on the PATH, in the sbin folders or in the model's
    own folder. Fails the task when it is nowhere."""
    path = module.get_bin_path(name, opt_dirs=[model_bin_dir(model)])
    if path is None:
        module.fail_json(msg='%s was not found on the host; is the kx-label-tools package '
                             'installed?' % name)
    return path


def tool_message(rc, out, err):
    """What a tool said about a failure: its standard error, else its
    standard output, else its status."""
    text = (err or '').strip() or (out or '').strip()
    return text or 'exit status %d' % rc


def read_report(module, model, printer=None):
    """The host's formats and settings of `model` as kxlabels reports them
    (with the PPD of `printer` when given). A failure of kxlabels fails the
    task with its message."""
    args = [find_tool(module, 'kxlabels', model), '--json', model]
    if printer:
        args.append(printer)
    rc, out, err = module.run_command(args)
    if rc != 0:
        module.fail_json(msg=tool_message(rc, out, err), rc=rc, cmd=args, stdout=out,
                         stderr=err)
    try:
        report = json.loads(out)
    except ValueError as error:
        module.fail_json(msg='kxlabels --json printed no JSON: %s' % error, stdout=out)
    if report.get('version') != REPORT_VERSION:
        module.fail_json(msg='kxlabels --json gave version %s; this collection reads version %d'
                             % (report.get('version'), REPORT_VERSION))
    return report
