#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: the kx label-printer tools maintainers
# Apache License 2.0 (see LICENSE in the project)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: print_settings
short_description: The default print settings of a Kelvox label printer model
version_added: 0.2.0
description:
  - Sets a Kelvox label printer model's default print settings in its rc file by running
    C(kxprintset_<model>) on the managed host, with only the settings whose value differs,
    in one run.
  - Reads the current settings with C(kxlabels --json) first; when every setting is as
    asked, nothing is run.
  - An option that is not one of the print settings that C(kxlabels) reports fails the task
    before anything is run. An invalid value fails the task with the message of
    C(kxprintset), which checks each one against what the model allows; the rc file is
    then unchanged.
  - A task that fails after C(kxprintset) has run says truthfully whether the settings
    changed (C(changed)), as C(kxlabels) finds them.
author:
  - kx label-printer tools maintainers (@kelvox)
options:
  model:
    description:
      - The model id, such as C(lt7100).
      - C(kxlabels) checks it against the models it knows; an id it does not know fails the
        task with its message, which names them.
    type: str
    required: true
  printer:
    description:
      - The queue name given to C(kxprintset -P).
      - Optional, as it changes nothing. C(kxprintset) shows it in its usage heading only,
        and every file it reads and writes belongs to the model. Without it the model id is
        given to C(-P).
    type: str
  settings:
    description:
      - A mapping of C(kxprintset) option names, with or without their leading C(-), to
        values, for example C(copy), C(half), C(brit), C(mirro), C(media). The names are
        those of the settings that C(kxlabels --json) reports; C(rcfile) is none.
      - A numeric option takes a number; a selection takes one of its items, such as
        C(Dither) or C(ON). YAML reads a bare C(ON) or C(OFF) as a boolean, which is taken
        as C(ON) or C(OFF).
      - C(media) takes a standard medium, such as C(kxS12mm), or a custom label format's
        name.
    type: dict
    required: true
notes:
  - Supports check mode (nothing is run; the result says what would change) and diff mode
    (the settings before and after, each as C(kxlabels) reports it, a number for a numeric
    option, also in check mode).
requirements:
  - kx-label-tools (kxlabels, kxprintset) on the managed host
seealso:
  - module: kelvox.labels.label_formats
  - module: kelvox.labels.label_info
'''

EXAMPLES = r'''
- name: Two copies, dithered, on the box label
  kelvox.labels.print_settings:
    model: lt7100
    settings:
      copy: 2
      half: Dither
      mirro: "OFF"
      media: "Box A: 1/2"
'''

RETURN = r'''
settings:
  description: Every print setting of the model as C(kxlabels --json) reports it after the
    task (before it, in check mode), by option name without the C(-).
  returned: always
  type: dict
  sample: {collate: "OFF", copy: 2, half: Dither, media: "Box A: 1/2"}
changed_settings:
  description: The options that were (or, in check mode, would be) set, with their new values.
  returned: always
  type: dict
  sample: {copy: "2"}
cmd:
  description: The command that was run (or would be run, in check mode); empty when none.
  returned: always
  type: list
  elements: str
rc:
  description: The exit status of C(kxprintset).
  returned: when C(kxprintset) was run
  type: int
stdout:
  description: What C(kxprintset) printed on its standard output.
  returned: when C(kxprintset) was run
  type: str
stderr:
  description: What C(kxprintset) printed on its standard error.
  returned: when C(kxprintset) was run
  type: str
'''

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.six import string_types
from ansible_collections.kelvox.labels.plugins.module_utils.kxlabels import (
    find_tool, read_report, report_after_run, tool_message)


def as_setting(value):
    """The text kxprintset takes for a value."""
    if isinstance(value, bool):
        return 'ON' if value else 'OFF'
    if isinstance(value, string_types):
        return value
    return str(value)


def as_reported(current, wanted):
    """The wanted text as kxlabels would report it beside the current value:
    a number where the option is numeric and the text is one, else the text."""
    if isinstance(current, int) and not isinstance(current, bool):
        try:
            return int(wanted, 10)
        except ValueError:
            return wanted
    return wanted


def same(current, wanted):
    """True when the current value already is the wanted text."""
    if current is None:
        return False
    return current == as_reported(current, wanted)


def settings_diff(before, after, options):
    """The diff of the options, both sides as kxlabels reports them."""
    return dict(before=dict((o, before.get(o)) for o in options),
                after=dict((o, after.get(o)) for o in options))


def main():
    module = AnsibleModule(
        argument_spec=dict(
            model=dict(type='str', required=True),
            printer=dict(type='str'),
            settings=dict(type='dict', required=True),
        ),
        supports_check_mode=True,
    )
    model = module.params['model']
    # kxprintset needs -P but only shows its value.
    printer = module.params['printer'] or model

    current = read_report(module, model)['settings']
    changes = {}
    for option, value in module.params['settings'].items():
        option = option.lstrip('-')
        # kxlabels reports every print setting of kxprintset by its option
        # name; anything else (such as rcfile, which names another rc file)
        # is no setting to set.
        if option not in current:
            module.fail_json(msg='%s is not a print setting of kxprintset_%s; the settings are: %s'
                                 % (option, model, ', '.join(sorted(current))))
        wanted = as_setting(value)
        if not same(current.get(option), wanted):
            changes[option] = wanted
    if not changes:
        module.exit_json(changed=False, settings=current, changed_settings={}, cmd=[])

    tool = find_tool(module, 'kxprintset_' + model, model)
    args = [tool, '-P', printer]
    for option, wanted in changes.items():
        args += ['-' + option, wanted]
    result = dict(changed=True, changed_settings=changes, cmd=args)
    if module._diff:
        expected = dict((o, as_reported(current.get(o), wanted)) for o, wanted in changes.items())
        result['diff'] = settings_diff(current, expected, changes)
    if module.check_mode:
        module.exit_json(settings=current, **result)

    rc, out, err = module.run_command(args)
    result.update(rc=rc, stdout=out, stderr=err)
    # From here on every failure says whether the settings changed: a run
    # that ended with status 0 saved them; one that failed saved nothing,
    # unless kxlabels finds otherwise.
    report_after = report_after_run(module, tool, rc, result, model)
    after = report_after['settings']
    result.update(changed=rc == 0 or after != current, settings=after)
    if module._diff:
        result['diff'] = settings_diff(current, after, changes)
    if rc != 0:
        module.fail_json(msg=tool_message(rc, out, err), **result)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
