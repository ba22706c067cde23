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
    model's func, paperinf, rc and ImagingArea files and in the PPD of its CUPS queue, by
    running C(kxformatlpr_<model>) on the managed host.
  - Reads the host's formats with C(kxlabels --json) first. When a format of that name is
    there with that size, in every file, nothing is run.
  - A width is fitted to a tape as C(kxformatlpr) fits it (24 mm on the 24 mm tape becomes
    its printable 22 mm); a format asks for the same size when C(kxformatlpr) would make
    the same tape and width of the requested one.
  - A failure of the tool fails the task with the tool's own message; the files are then as
    the tool left them (it changes them all or none).
author:
  - kx label-printer tools maintainers
options:
  model:
    description: The model id, such as C(lt7100), C(lt5500us) or C(lr310).
    type: str
    required: true
  printer:
    description: The CUPS queue of the model, whose PPD C(/etc/cups/ppd/<printer>.ppd) gets
      the format too.
    type: str
    required: true
  name:
    description: The format's name, 1 to 32 bytes, as users choose it.
    type: str
    required: true
  width:
    description: The label's width in millimetres. Required when C(state=present).
    type: int
  height:
    description: The label's length in millimetres. Required when C(state=present).
    type: int
  state:
    description:
      - C(present) adds the format, or replaces one of that name with another size or one
        missing from a file.
      - C(absent) deletes a format of that name when there is one.
    type: str
    choices: [present, absent]
    default: present
notes:
  - Supports check mode (nothing is run; the result says what would change) and diff mode
    (the format before and after).
  - The managed host needs the kx-label-tools package; C(kxlabels) and
    C(kxformatlpr_<model>) are looked for on the PATH, in the sbin folders and in
    C(/opt/kelvox/<model>/bin).
requirements:
  - kx-label-tools (kxlabels, kxformatlpr) on the managed host
seealso:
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
    check mode); null when there is none.
  returned: always
  type: dict
  sample:
    name: "Box A: 1/2"
    spec_id: KxL_kxS24mm__0A16064DC319
    tape: kxS24mm
    width_mm: 22
    height_mm: 100
    width_requests: {min: 22, max: 24}
    files: {func: true, paperinf: true, imaging_area: true, ppd: true}
    selected: false
cmd:
  description: The command that was run (or would be run, in check mode); empty when none.
  returned: always
  type: list
  elements: str
  sample: [/usr/sbin/kxformatlpr_lt7100, -P, office, -n, "Box A: 1/2", -w, "24", -h, "100"]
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
from ansible_collections.kelvox.labels.plugins.module_utils.kxlabels import (
    find_tool, read_report, tool_message)


def formats_named(report, name):
    """The formats of that name, those that the func file lists first."""
    named = [f for f in report['formats'] if f['name'] == name]
    return sorted(named, key=lambda f: not f['files']['func'])


def in_every_file(format_):
    return all(present is not False for present in format_['files'].values())


def has_size(format_, width, height):
    """True when the format is what kxformatlpr makes of this request."""
    requests = format_.get('width_requests')
    if requests:
        fits = requests['min'] <= width <= requests['max']
    else:
        fits = format_['width_mm'] == width
    return fits and format_['height_mm'] == height


def describe(format_):
    """A format as the diff shows it."""
    if format_ is None:
        return {'state': 'absent'}
    return {'state': 'present', 'name': format_['name'], 'tape': format_['tape'],
            'width_mm': format_['width_mm'], 'height_mm': format_['height_mm'],
            'files': format_['files']}


def run_tool(module, args):
    rc, out, err = module.run_command(args)
    if rc != 0:
        module.fail_json(msg=tool_message(rc, out, err), rc=rc, cmd=args, stdout=out,
                         stderr=err)
    return out, err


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
    width = module.params['width']
    height = module.params['height']
    present = module.params['state'] == 'present'

    report = read_report(module, model, printer)
    named = formats_named(report, name)
    before = named[0] if named else None
    if present:
        wanted = {'state': 'present', 'name': name, 'width_mm': width, 'height_mm': height}
        if before and has_size(before, width, height) and in_every_file(before):
            module.exit_json(changed=False, format=before, cmd=[])
        args = [find_tool(module, 'kxformatlpr_' + model, model), '-P', printer, '-n', name,
                '-w', str(width), '-h', str(height)]
    else:
        wanted = {'state': 'absent'}
        if not named:
            module.exit_json(changed=False, format=None, cmd=[])
        args = [find_tool(module, 'kxformatlpr_' + model, model), '-P', printer, '-d', name]

    result = dict(changed=True, cmd=args)
    if module._diff:
        result['diff'] = dict(before=describe(before), after=wanted)
    if module.check_mode:
        module.exit_json(format=before, **result)

    out, err = run_tool(module, args)
    result.update(stdout=out, stderr=err)
    # kxformatlpr answers a size it cannot make with its usage listing and
    # status 0: the files say whether it did what was asked.
    after = formats_named(read_report(module, model, printer), name)
    done = (after and has_size(after[0], width, height) and in_every_file(after[0])) \
        if present else not after
    if not done:
        result.pop('changed')
        module.fail_json(msg=tool_message(0, out, err), format=after[0] if after else None,
                         **result)
    if module._diff:
        result['diff']['after'] = describe(after[0] if after else None)
    module.exit_json(format=after[0] if after else None, **result)


if __name__ == '__main__':
    main()
