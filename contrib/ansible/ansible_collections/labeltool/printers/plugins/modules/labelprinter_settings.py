#!/usr/bin/python
# -*- coding: utf-8 -*-
# Brings label printers to the settings of a desired-settings file through `labelctl apply`.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: labelprinter_settings
short_description: Keep label printer settings as code
description:
  - Runs C(labelctl apply --json) on the target computer. Each printer is read, compared with the
    settings through its own parameter form, and only the fields that differ are written and
    read back.
  - Supports check mode (nothing is written; C(changed) says what a run would change) and diff
    mode (each printer's fields before and after).
options:
  settings_file:
    description: A desired-settings file on the target computer (see docs/apply.md).
    type: path
  settings:
    description: Settings as C(FIELD: VALUE), over those of the file.
    type: dict
  printers:
    description: Printers of the target's printer list, by index or name. Without it and without
      C(model) and C(port), every printer of the list.
    type: list
    elements: str
  model:
    description: The model of a printer not in the list (with C(port)).
    type: str
  port:
    description: The port string of a printer not in the list (with C(model)).
    type: str
  files:
    description: The data folder labelctl reads (its C(--files)).
    type: path
  timeout:
    description: Seconds the whole run may take (labelctl's C(--timeout)).
    type: float
  labelctl:
    description: The labelctl program.
    type: path
    default: labelctl
"""

EXAMPLES = r"""
- name: Warehouse printers have the fleet's settings
  labeltool.printers.labelprinter_settings:
    settings_file: /etc/labeltool/fleet.ini
    settings:
      Density: 8
"""

RETURN = r"""
printers:
  description: One report per printer, as labelctl apply --json prints it.
  type: list
  returned: always
"""

import json
import re

from ansible.module_utils.basic import AnsibleModule

FIELD = re.compile(r"^[A-Za-z][A-Za-z0-9_]*$")


def command(params, check):
    args = [params["labelctl"]]
    if params["files"]:
        args += ["--files", params["files"]]
    if params["timeout"]:
        args += ["--timeout", str(params["timeout"])]
    if params["model"] or params["port"]:
        args += ["--model", params["model"] or "", "--port", params["port"] or ""]
    elif params["printers"]:
        for p in params["printers"]:
            args += ["--printer", p]
    else:
        args.append("--all")
    args += ["--json", "apply"]
    if params["settings_file"]:
        args.append(params["settings_file"])
    for field, value in (params["settings"] or {}).items():
        if isinstance(value, bool):
            value = "on" if value else "off"
        args.append("%s=%s" % (field, value))
    if check:
        args.append("--check")
    return args


def outcome_of(report):
    """What apply did on one printer: its result, or on a failure what it had done before it."""
    return report.get("result") or report.get("error", {}).get("partial", {})


def diff_of(report):
    name = "%s (%s)" % (report.get("printer", ""), report.get("port", ""))
    changes = outcome_of(report).get("changes", [])
    line = lambda c, key: "%s=%s\n" % (c["field"], "" if c.get(key) is None else c[key])
    return {"before_header": name, "after_header": name,
            "before": "".join(line(c, "before") for c in changes),
            "after": "".join(line(c, "after") for c in changes)}


def main():
    module = AnsibleModule(
        argument_spec=dict(
            settings_file=dict(type="path"),
            settings=dict(type="dict"),
            printers=dict(type="list", elements="str"),
            model=dict(type="str"),
            port=dict(type="str"),
            files=dict(type="path"),
            timeout=dict(type="float"),
            labelctl=dict(type="path", default="labelctl"),
        ),
        required_one_of=[("settings_file", "settings")],
        mutually_exclusive=[("printers", "model"), ("printers", "port")],
        required_together=[("model", "port")],
        supports_check_mode=True,
    )
    for field in (module.params["settings"] or {}):
        if not FIELD.match(field):
            module.fail_json(msg="%r is no field name (letters, digits and _)" % field)

    rc, out, err = module.run_command(command(module.params, module.check_mode))
    reports = []
    for line in out.splitlines():
        try:
            reports.append(json.loads(line))
        except ValueError:
            module.fail_json(msg="labelctl printed what is not JSON: %s" % line, rc=rc, stderr=err)
    changed = any(outcome_of(r).get("changed", False) for r in reports)
    result = dict(changed=changed, printers=reports, rc=rc)
    if module._diff:
        result["diff"] = [diff_of(r) for r in reports if outcome_of(r).get("changes")]
    failed = [r for r in reports if not r.get("ok")]
    if rc != 0 or failed or not reports:
        messages = []
        for r in failed:
            where = "%s (%s): " % (r["printer"], r.get("port", "")) if "printer" in r else ""
            messages.append(where + r.get("error", {}).get("message", "failed"))
        module.fail_json(msg="; ".join(messages) or err.strip() or "labelctl exited with %d" % rc, stderr=err, **result)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
