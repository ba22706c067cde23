#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: the kx label-printer tools maintainers
# Apache License 2.0 (see LICENSE in the project)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: label_info
short_description: The custom label formats and print settings of a Kelvox label printer model
version_added: 1.1.0
description:
  - Reads the custom label formats and the print settings of a Kelvox label printer model on
    the managed host, as C(kxlabels --json) reports them, for conditions and reports.
  - Changes nothing; C(changed) is always false.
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
      - The CUPS queue of the model, whose PPD C(kxlabels) reads too on a tape model, so that
        each format says whether the PPD offers it.
      - Without it the PPD is not read, and each format's C(files.ppd) is null.
    type: str
notes:
  - Supports check mode, in which it does the same.
requirements:
  - kx-label-tools (kxlabels) on the managed host
seealso:
  - module: kelvox.labels.label_formats
  - module: kelvox.labels.print_settings
'''

EXAMPLES = r'''
- name: Read the formats of the LT-7100 and its queue office
  kelvox.labels.label_info:
    model: lt7100
    printer: office
  register: office

- name: Every format is in every file
  ansible.builtin.assert:
    that: office.disagreements == []

- name: The names of the formats
  ansible.builtin.debug:
    msg: "{{ office.formats | map(attribute='name') | list }}"
'''

RETURN = r'''
formats:
  description: The custom formats of the model, as C(formats) of C(kxlabels --json), in the
    order of the func file, then those missing from it.
  returned: always
  type: list
  elements: dict
  sample:
    - name: "Box A: 1/2"
      spec_id: KxL_kxS24mm__0A16064DC319
      tape: kxS24mm
      tape_width_mm: 24
      heat_shrink: false
      width_mm: 22
      height_mm: 100
      width_requests: {min: 22, max: 24}
      files: {func: true, paperinf: true, imaging_area: true, ppd: true}
      selected: true
settings:
  description: Every print setting of the model by C(kxprintset)'s option name without the
    C(-), a number for the numeric options.
  returned: always
  type: dict
  sample: {collate: "OFF", copy: 2, half: Dither, media: "Box A: 1/2"}
model_name:
  description: The model's own name, such as C(LT-7100) or C(LR-310).
  returned: always
  type: str
tape_model:
  description: Whether the model is a tape model, whose formats the PPD of its CUPS queue holds
    too; false for the roll-label models.
  returned: always
  type: bool
ppd_used:
  description: Whether the PPD of C(printer) was read (a tape model with a printer given).
  returned: always
  type: bool
disagreements:
  description: Each disagreement between the files, as C(kxlabels --check) prints it; empty
    when the files agree.
  returned: always
  type: list
  elements: str
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kelvox.labels.plugins.module_utils.kxlabels import read_report


def main():
    module = AnsibleModule(
        argument_spec=dict(
            model=dict(type='str', required=True),
            printer=dict(type='str'),
        ),
        supports_check_mode=True,
    )
    report = read_report(module, module.params['model'], module.params['printer'])
    module.exit_json(changed=False, formats=report['formats'], settings=report['settings'],
                     model_name=report['model_name'], tape_model=report['tape_model'],
                     ppd_used=report['ppd_used'], disagreements=report['disagreements'])


if __name__ == '__main__':
    main()
