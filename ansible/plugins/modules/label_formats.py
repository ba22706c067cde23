#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: the kx label-printer tools maintainers
# Apache License 2.0 (see LICENSE in the project)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: label_formats
short_description: The custom label formats of a Kelvox label printer model, as one set
version_added: 1.1.0
description:
  - Makes the custom label formats of a Kelvox label printer model those of a list, in the
    model's func, paperinf, rc and ImagingArea files and, for a tape model, in the PPD of its
    CUPS queue, by running C(kxformatlpr_<model>) on the managed host for each format that
    differs.
  - Reads the host once with C(kxlabels --json). A format of that name that C(kxlabels) says
    a request of that width and height makes, and that every file of the model holds, is
    left alone without asking anything more. For every other format
    C(kxformatlpr_<model> --dry-run --json) says what the tool would make of it (the tape,
    the width fitted to it, the height bounded); no fitting rule is written here. Then the
    tool is run for each format that differs, and C(kxlabels) reads the host once more.
  - A format that the tool refuses fails the task with the tool's own reason, naming the
    format, before anything is changed; so does one whose run the dry run says would fail.
  - With C(exclusive), every other custom format of the model is deleted.
  - Each format is changed all or nothing, as the tool changes its files. A run that fails
    part-way stops there, and the task says which formats were changed and which were not,
    as C(kxlabels) finds them after it, with C(changed) true when anything changed.
  - The printer and the names are handed to every tool as values, never as options, so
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
      - The CUPS queue of the model, whose PPD C(/etc/cups/ppd/<printer>.ppd) gets the formats
        too on the tape models.
      - Required on every model, as C(kxformatlpr) requires C(-P). On the roll-label models
        (C(lr310), C(lr320), C(lr420ht)) C(kxformatcups) leaves the PPD alone; give the
        model's queue.
    type: str
    required: true
  formats:
    description:
      - The custom label formats that are to be present, each once by name.
      - An empty list with C(exclusive=true) deletes every custom format of the model.
    type: list
    elements: dict
    required: true
    suboptions:
      name:
        description: The format's name, 1 to 32 bytes, as users choose it.
        type: str
        required: true
      width:
        description: The label's width in millimetres, as asked of C(kxformatlpr -w).
        type: int
        required: true
      height:
        description: The label's length in millimetres, as asked of C(kxformatlpr -h).
        type: int
        required: true
  exclusive:
    description:
      - Whether every custom format of the model that C(formats) does not name is deleted.
      - Each of them is deleted by its spec id (C(kxformatlpr --delete-spec-id)), so that a
        name whose bytes are not UTF-8, or one that reads like a format of the list, never
        makes the tool delete another format. A dry run of each delete comes first; a delete
        the tool refuses (another format of the func file has the same name) fails the task
        with the tool's reason before anything is changed.
      - A format that the func file lacks (a line of the paperinf, ImagingArea or PPD file
        alone, which C(kxlabels --check) names) cannot be deleted by the tool; it is left,
        and the task warns of it.
    type: bool
    default: false
notes:
  - Supports check mode (only C(kxlabels) and the dry runs are run; the result says what
    would change) and diff mode (each format before and after, with the same fields in check
    mode).
  - The managed host needs the kx-label-tools package; C(kxlabels) and
    C(kxformatlpr_<model>) are looked for on the PATH, in the sbin folders and in
    C(/opt/kelvox/<model>/bin).
requirements:
  - kx-label-tools (kxlabels, kxformatlpr with --dry-run and --delete-spec-id) on the managed
    host
seealso:
  - module: kelvox.labels.label_format
  - module: kelvox.labels.label_info
  - module: kelvox.labels.print_settings
'''

EXAMPLES = r'''
- name: The tape formats of the site on the LT-7100 and its queue office, and no others
  kelvox.labels.label_formats:
    model: lt7100
    printer: office
    exclusive: true
    formats:
      - {name: "Box A: 1/2", width: 24, height: 100}
      - {name: Shelf, width: 12, height: 50}
      - {name: HS tube, width: 12, height: 40}

- name: The roll formats on the LR-310; any others stay
  kelvox.labels.label_formats:
    model: lr310
    printer: roll
    formats:
      - {name: Parcel, width: 62, height: 100}
'''

RETURN = r'''
formats:
  description: Every custom format of the model as C(kxlabels --json) reports it after the
    task (before it, in check mode).
  returned: always
  type: list
  elements: dict
  sample:
    - name: "Box A: 1/2"
      spec_id: KxL_kxS24mm__0A16064DC319
      tape: kxS24mm
      width_mm: 22
      height_mm: 100
      files: {func: true, paperinf: true, imaging_area: true, ppd: true}
      selected: false
added:
  description: The names of the formats that were (in check mode, would be) added.
  returned: always
  type: list
  elements: str
replaced:
  description: The names of the formats that were (would be) made anew, with another tape or
    size, or in a file that lacked them.
  returned: always
  type: list
  elements: str
deleted:
  description: The names of the formats that were (would be) deleted, with C(exclusive); a
    name that is not UTF-8 as C(kxlabels) shows it, each stray byte escaped (C(\\xc9)).
  returned: always
  type: list
  elements: str
not_changed:
  description: The names of the formats that were to be changed but were not, when a run
    failed part-way; empty otherwise.
  returned: always
  type: list
  elements: str
failed_format:
  description: The name of the format whose run failed.
  returned: when a run failed
  type: str
cmds:
  description: The commands that were run (in check mode, would be run), in their order.
  returned: always
  type: list
  elements: list
rc:
  description: The exit status of the run that failed.
  returned: when a run failed
  type: int
stdout:
  description: What the failed run printed on its standard output.
  returned: when a run failed
  type: str
stderr:
  description: What the failed run printed on its standard error.
  returned: when a run failed
  type: str
outcome:
  description: What the dry run made of the refused format, as C(outcome) of its JSON
    document, such as C(usage); C(refused) for a delete by spec id that the tool refused
    before it gave a document.
  returned: when the dry run refused a format
  type: str
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.kelvox.labels.plugins.module_utils.kxformatlpr import (
    add_switches, asks_for, describe, describe_made, dry_runs, formats_named, in_every_file,
    is_made, run_tool, shortfall, shown_name, spec_id_delete_switches)
from ansible_collections.kelvox.labels.plugins.module_utils.kxlabels import (
    find_tool, read_report, tool_message, try_report)


class Change:
    """One run of the tool: an add (with the dry run's plan), or a delete of
    the format of one spec id."""

    def __init__(self, kind, name, switches, plan=None, spec_id=None):
        self.kind = kind
        self.name = name
        self.switches = switches
        self.plan = plan
        self.spec_id = spec_id

    def is_done(self, report):
        """True when the host, as `report` says, is as the run makes it."""
        if self.kind == 'delete':
            return all(f['spec_id'] != self.spec_id for f in report['formats'])
        return shortfall(True, self.plan, formats_named(report, self.name)) is None


def check_names(module, formats):
    seen = set()
    for format_ in formats:
        if format_['name'] in seen:
            module.fail_json(msg='the format "%s" is given twice' % format_['name'])
        seen.add(format_['name'])


def stray_deletes(module, printer, report):
    """With exclusive, a delete of each format that the list does not name,
    by its spec id: a name that is not UTF-8, or one that reads like a
    format of the list, cannot make the tool take another format. The tool
    finds a format by its func file line; one that the func file lacks is
    left, with a warning."""
    if not module.params['exclusive']:
        return []
    kept = set()
    for format_ in module.params['formats']:
        named = formats_named(report, format_['name'])
        if named:
            kept.add(named[0]['spec_id'])
    deletes = []
    for format_ in report['formats']:
        if format_['spec_id'] in kept:
            continue
        if not format_['files']['func']:
            module.warn('the format %s ("%s") is in no line of the func file, which '
                        'kxformatlpr deletes a format by; it is left (kxlabels --check '
                        'names it)' % (format_['spec_id'], shown_name(format_)))
            continue
        deletes.append(Change('delete', shown_name(format_),
                              spec_id_delete_switches(printer, format_['spec_id']),
                              spec_id=format_['spec_id']))
    return deletes


def plan_changes(module, tool, printer, report):
    """The runs that bring the model to the formats asked for, deletes
    first. The dry run is asked for every delete and only where kxlabels
    cannot tell that a format is already as asked; every refusal fails the
    task, naming the formats, before anything is run."""
    deletes = stray_deletes(module, printer, report)
    unsure = []
    for format_ in module.params['formats']:
        named = formats_named(report, format_['name'])
        before = named[0] if named else None
        if not (before and in_every_file(before)
                and asks_for(before, format_['width'], format_['height'])):
            unsure.append((format_, before))
    requests = [add_switches(printer, f['name'], f['width'], f['height']) for f, before in unsure]
    answers = dry_runs(module, tool, [d.switches for d in deletes] + requests)
    refused = [(d.name, refusal) for d, (plan, refusal) in zip(deletes, answers)
               if refusal is not None]
    changes = []
    for (format_, before), switches, (plan, refusal) in zip(
            unsure, requests, answers[len(deletes):]):
        if refusal is not None:
            refused.append((format_['name'], refusal))
        elif not (before and in_every_file(before) and is_made(before, plan)):
            kind = 'replace' if before else 'add'
            changes.append(Change(kind, format_['name'], switches, plan))
    if refused:
        module.fail_json(changed=False, formats=report['formats'],
                         msg='; '.join('format "%s": %s' % (name, refusal['msg'])
                                       for name, refusal in refused),
                         outcome=refused[0][1]['outcome'],
                         cmds=[refusal['cmd'] for name, refusal in refused])
    return deletes + changes


def formats_by_name(report, deleted=()):
    """Each format of the report as the diff shows it, the first of a name,
    but those of the spec ids `deleted`."""
    shown = {}
    for format_ in report['formats']:
        if format_['spec_id'] not in deleted:
            shown.setdefault(shown_name(format_), describe(format_))
    return shown


def expected_after(report, changes):
    """The formats as the diff shows them once the runs have been made."""
    shown = formats_by_name(report, set(c.spec_id for c in changes if c.kind == 'delete'))
    for change in changes:
        if change.kind != 'delete':
            shown[change.name] = describe_made(change.name, change.plan, report)
    return shown


def names_of(changes, kind):
    return [change.name for change in changes if change.kind == kind]


def run_changes(tool, changes):
    """Runs the tool for each change in turn, up to the first that fails:
    the failed change and its rc, stdout and stderr, or None."""
    for change in changes:
        rc, out, err = run_tool([tool] + change.switches)
        if rc != 0:
            return change, dict(rc=rc, stdout=out, stderr=err, msg=tool_message(rc, out, err))
    return None, None


def main():
    module = AnsibleModule(
        argument_spec=dict(
            model=dict(type='str', required=True),
            printer=dict(type='str', required=True),
            formats=dict(type='list', elements='dict', required=True, options=dict(
                name=dict(type='str', required=True),
                width=dict(type='int', required=True),
                height=dict(type='int', required=True),
            )),
            exclusive=dict(type='bool', default=False),
        ),
        supports_check_mode=True,
    )
    model = module.params['model']
    printer = module.params['printer']
    check_names(module, module.params['formats'])

    report = read_report(module, model, printer)
    tool = find_tool(module, 'kxformatlpr_' + model, model)
    changes = plan_changes(module, tool, printer, report)
    result = dict(changed=bool(changes), cmds=[[tool] + c.switches for c in changes],
                  added=names_of(changes, 'add'), replaced=names_of(changes, 'replace'),
                  deleted=names_of(changes, 'delete'), not_changed=[])
    if module._diff:
        result['diff'] = dict(before={'formats': formats_by_name(report)},
                              after={'formats': expected_after(report, changes)})
    if not changes or module.check_mode:
        module.exit_json(formats=report['formats'], **result)

    failed, failure = run_changes(tool, changes)
    # From here on the host may have changed, and the result says what did,
    # as kxlabels finds it: each change is all or nothing, so a format is
    # either as the run makes it or as it was.
    report_after, read_failure = try_report(module, model, printer)
    if read_failure is not None:
        result.update(changed=True, msg='after running %s, kxlabels failed: %s'
                                        % (tool, read_failure['msg']))
        module.fail_json(**result)
    done = [change for change in changes if change.is_done(report_after)]
    result.update(changed=report_after != report, formats=report_after['formats'],
                  added=names_of(done, 'add'), replaced=names_of(done, 'replace'),
                  deleted=names_of(done, 'delete'),
                  not_changed=[change.name for change in changes if change not in done])
    if module._diff:
        result['diff']['after'] = {'formats': formats_by_name(report_after)}
    if failed is not None:
        result.update(failure, failed_format=failed.name)
        result['msg'] = 'format "%s": %s; changed: %s; not changed: %s' % (
            failed.name, failure['msg'], ', '.join(c.name for c in done) or 'none',
            ', '.join(result['not_changed']))
        module.fail_json(**result)
    if result['not_changed']:
        module.fail_json(msg='%s ended with status 0, but kxlabels finds these formats not as '
                             'asked: %s' % (tool, ', '.join(result['not_changed'])), **result)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
