// Copies the icons named in icons.txt from the npm package (pinned by
// package-lock.json) into the kit's resource folder, with the package's
// licence and the list of icons drawn mirrored in right-to-left layouts.
// Run once after `npm ci`; the copies are committed, the build needs no Node.
import { copyFileSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const packageDir = join(here, 'node_modules', '@material-design-icons', 'svg');
const target = join(here, '..', '..', 'src', 'app', 'facetkit', 'icons');

const entries = readFileSync(join(here, 'icons.txt'), 'utf8')
  .split('\n')
  .map((line) => line.trim())
  .filter((line) => line && !line.startsWith('#'))
  .map((line) => {
    const [name, style, ...flags] = line.split(/\s+/);
    if (!/^[a-z0-9_]+$/.test(name) || !/^(outlined|filled|round|sharp|two-tone)$/.test(style ?? ''))
      throw new Error(`bad line in icons.txt: ${line}`);
    // "as:other_name" keeps a second style of an icon under a name of its own.
    let file = name;
    let mirrored = false;
    for (const flag of flags) {
      if (flag === 'mirrored') mirrored = true;
      else if (/^as:[a-z0-9_]+$/.test(flag)) file = flag.slice(3);
      else throw new Error(`bad flag in icons.txt: ${line}`);
    }
    return { name, style, file, mirrored };
  });

mkdirSync(target, { recursive: true });
for (const file of readdirSync(target)) {
  if (file.endsWith('.svg')) rmSync(join(target, file));
}
for (const { name, style, file } of entries) copyFileSync(join(packageDir, style, `${name}.svg`), join(target, `${file}.svg`));
copyFileSync(join(packageDir, 'LICENSE'), join(target, 'LICENSE'));
const mirrored = entries.filter((e) => e.mirrored).map((e) => e.file);
writeFileSync(join(target, 'mirrored.txt'), mirrored.join('\n') + '\n');
console.log(`${entries.length} icons copied to ${target}`);
