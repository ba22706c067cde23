#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: the kx label-printer tools maintainers
# Apache License 2.0 (see LICENSE in the project)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: label_format
short_description: A custom label format of a Kelvox label printer is present or absent
version_added: 0.2.0
description:
  - Adds, replaces or deletes a custom label format of a Kelvox label printer model, in the
    model's func, paperinf, rc and ImagingArea files and, for a tape model, in the PPD of its
    CUPS queue, by running C(kxformatlpr_<model>) on the managed host.
  - Asks C(kxformatlpr_<model> --dry-run --json) first what the tool makes of the request,
    the tape, the width fitted to it and the height bounded (24 mm on the 24 mm tape becomes
    its printable 22 mm, a height of 1001 mm becomes 1000 mm). No fitting rule is written
    here; the tool that owns them answers.
  - Reads the host's formats with C(kxlabels --json). When a format of that name is there
    with the tape and size the tool would make, in every file that the model uses (the PPD
    only on the tape models), nothing is run.
  - A request that the tool refuses fails the task with the tool's own reason, also in
    check mode, before anything is changed; only the dry run ran, so no C(rc) is given, and
    C(outcome) says what the tool made of the request. A run that fails fails the task with
    the tool's message and its C(rc), and the files are then as they were (the tool changes
    them all or none).
  - A task that fails after the tool has run says truthfully whether the host changed
    (C(changed)) - for example when the tool ended with status 0 but C(kxlabels) does not
    find the format in every file, as with a PPD that has no PageSize option.
  - The printer and the name are handed to every tool as values, never as options, so
    they may begin with C(-).
author:
  - kx label-printer tools maintainers (@kelvox)
options:
  model:
    description:
      - The model id, such as C(lt7100), C(lt5500us) or C(lr310).
      - C(kxlabels) checks it against the models it knows; an id it does not know fails the
        task with its message, which names them.
    type: str
    required: true
  printer:
    description:
      - The CUPS queue of the model, whose PPD C(/etc/cups/ppd/<printer>.ppd) gets the format
        too on the tape models.
      - Required on every model, as C(kxformatlpr) requires C(-P). On the roll-label models
        (C(lr310), C(lr320), C(lr420ht)) C(kxformatcups) leaves the PPD alone, so the name
        changes nothing there; give the model's queue.
    type: str
    required: true
  name:
    description: The format's name, 1 to 32 bytes, as users choose it.
    type: str
    required: true
  width:
    description: The label's width in millimetres, as asked of C(kxformatlpr -w). Required when
      C(state=present).
    type: int
  height:
    description: The label's length in millimetres, as asked of C(kxformatlpr -h). Required
      when C(state=present).
    type: int
  state:
    description:
      - C(present) adds the format, or replaces one of that name that has another tape or size
        or is missing from a file.
      - C(absent) deletes a format of that name when there is one.
    type: str
    choices: [present, absent]
    default: present
notes:
  - Supports check mode (only the dry run is run; the result says which files would change)
    and diff mode (the format before and after).
  - The managed host needs the kx-label-tools package; C(kxlabels) and
    C(kxformatlpr_<model>) are looked for on the PATH, in the sbin folders and in
    C(/opt/kelvox/<model>/bin).
requirements:
  - kx-label-tools (kxlabels, kxformatlpr with --dry-run) on the managed host
seealso:
  - module: kelvox.labels.label_formats
  - module: kelvox.labels.label_info
  - module: kelvox.labels.print_settings
'''

EXAMPLES = r'''
- name: The box label is on the LT-7100 and its queue office
  kelvox.labels.label_format:
    model: lt7100
    printer: office
    name: "Box A: 1/2"
    width: 24
    height: 100

- name: A roll label on the LR-310; its PPD is left alone
  kelvox.labels.label_format:
    model: lr310
    printer: roll
    name: Parcel
    width: 62
    height: 100

- name: The old shelf label is gone
  kelvox.labels.label_format:
    model: lt7100
    printer: office
    name: Shelf
    state: absent
'''

RETURN = r'''
format:
  description: The format as C(kxlabels --json) reports it after the task (before it, in
    check mode); null when there is none. Its size is the one the tool made.
  returned: always
  type: dict
  sample:
    name: "Box A: 1/2"
    spec_id: KxL_kxS24mm__0A16064DC319
    tape: kxS24mm
    width_mm: 22
    height_mm: 100
    files: {func: true, paperinf: true, imaging_area: true, ppd: true}
    selected: false
made:
  description: What C(kxformatlpr) makes of the request, from its dry run (C(made) of its
    JSON document); null for C(state=absent).
  returned: always
  type: dict
  sample: {width_mm: 22, height_mm: 1000, tape: kxS24mm, tape_tag: _kxS24mm__, dots: 320}
would_change:
  description: For each of the files C(ppd), C(func), C(paperinf), C(rc) and C(imaging_area),
    whether the tool's run changes it, as its dry run says; empty when nothing is run.
  returned: always
  type: dict
  sample: {ppd: true, func: true, paperinf: true, rc: false, imaging_area: true}
cmd:
  description: The command that was run (or would be run, in check mode); empty when none.
  returned: always
  type: list
  elements: str
  sample: [/usr/sbin/kxformatlpr_lt7100, -P, office, -n, "Box A: 1/2", -w, "24", -h, "100"]
rc:
  description: The exit status of the tool's run.
  returned: when a tool was run
  type: int
outcome:
  description: What the dry run made of a request that the tool refuses or whose run would
    fail, as C(outcome) of its JSON document, such as C(usage) or C(failed).
  returned: when the dry run refused the request
  type: str
  sample: usage
stdout:
  description: What the tool printed on its standard output.
  returned: when a tool was run
  type: str
stderr:
  description: What the tool printed on its standard error.
  returned: when a tool was run
  type: str
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kelvox.labels.plugins.module_utils.kxformatlpr import (
    add_switches, delete_switches, describe, describe_made, dry_run, formats_named,
    in_every_file, is_made, shortfall, would_change)
from ansible_collections.kelvox.labels.plugins.module_utils.kxlabels import (
    find_tool, read_report, report_after_run, tool_message)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            model=dict(type='str', required=True),
            printer=dict(type='str', required=True),
            name=dict(type='str', required=True),
            width=dict(type='int'),
            height=dict(type='int'),
            state=dict(type='str', default='present', choices=['present', 'absent']),
        ),
        required_if=[('state', 'present', ('width', 'height'))],
        supports_check_mode=True,
    )
    model = module.params['model']
    printer = module.params['printer']
    name = module.params['name']
    present = module.params['state'] == 'present'

    report = read_report(module, model, printer)
    named = formats_named(report, name)
    before = named[0] if named else None
    tool = find_tool(module, 'kxformatlpr_' + model, model)
    if present:
        switches = add_switches(printer, name, module.params['width'], module.params['height'])
    else:
        switches = delete_switches(printer, name)
        if not named:
            module.exit_json(changed=False, format=None, made=None, would_change={}, cmd=[])

    plan, refused = dry_run(module, tool, switches)
    if refused is not None:
        module.fail_json(changed=False, format=before, **refused)
    made = plan['made'] if present else None
    if present and before and is_made(before, plan) and in_every_file(before):
        module.exit_json(changed=False, format=before, made=made, would_change={}, cmd=[])

    args = [tool] + switches
    result = dict(changed=True, cmd=args, made=made, would_change=would_change(plan))
    if module._diff:
        wanted = describe_made(name, plan, report) if present else describe(None)
        result['diff'] = dict(before=describe(before), after=wanted)
    if module.check_mode:
        module.exit_json(format=before, **result)

    rc, out, err = module.run_command(args)
    result.update(rc=rc, stdout=out, stderr=err)
    # From here on the host may have changed, and every failure says whether
    # it did: a run that ended with status 0 changed it; one that failed put
    # back what it changed (the tool changes its files all or none), unless
    # kxlabels finds otherwise.
    report_after = report_after_run(module, tool, rc, result, model, printer)
    result['changed'] = rc == 0 or report_after != report
    after = formats_named(report_after, name)
    result['format'] = after[0] if after else None
    if rc != 0:
        module.fail_json(msg=tool_message(rc, out, err), **result)
    undone = shortfall(present, plan, after)
    if undone is not None:
        module.fail_json(msg='%s ended with status 0, but kxlabels finds "%s" not as asked: %s'
                             % (tool, name, undone), **result)
    if module._diff:
        result['diff']['after'] = describe(after[0] if after else None)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
