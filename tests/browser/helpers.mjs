// Helpers shared by the import and export journeys.
import { execFileSync } from 'node:child_process';

export async function fileMenu(page, cmd) {
  await page.click('.menu:nth-child(1) .menu-button');
  await page.click(`.menu.open [data-cmd="${cmd}"]`);
}

// Model-space entity counts, circle radii, version and audit errors, as ezdxf reads the file.
export function dxfSummary(file) {
  const script = `import ezdxf, json, sys
doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
counts = {}
radii = []
for e in doc.modelspace():
    counts[e.dxftype()] = counts.get(e.dxftype(), 0) + 1
    if e.dxftype() == 'CIRCLE': radii.append(round(e.dxf.radius, 6))
print(json.dumps({"errors": len(auditor.errors), "counts": counts, "radii": radii, "version": doc.dxfversion}))`;
  return JSON.parse(execFileSync('/usr/bin/python3', ['-c', script, file], { encoding: 'utf8' }));
}
