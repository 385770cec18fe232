'use strict';

// A stand-in npm registry on the loopback interface, so that installs of the
// packed tarballs run without the network: it serves the package's one
// dependency, node-api-headers, packed from this checkout's node_modules,
// and answers 404 for every other name (the prebuilt package included, as
// for a platform that has none).

const crypto = require('node:crypto');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { execFileSync, spawn } = require('node:child_process');

const repoRoot = path.join(__dirname, '..', '..');

async function startRegistry(dir) {
  const name = 'node-api-headers';
  const packageDir = path.dirname(require.resolve(`${name}/package.json`, { paths: [repoRoot] }));
  const [packed] = JSON.parse(
    execFileSync('npm', ['pack', '--json', '--pack-destination', dir, packageDir], { encoding: 'utf8' }),
  );
  const tarball = fs.readFileSync(path.join(dir, packed.filename));
  const manifest = JSON.parse(fs.readFileSync(path.join(packageDir, 'package.json'), 'utf8'));
  const tarballPath = `/${name}/-/${packed.filename}`;

  const server = http.createServer((request, response) => {
    if (request.url === `/${name}`) {
      const base = `http://127.0.0.1:${server.address().port}`;
      const integrity = `sha512-${crypto.createHash('sha512').update(tarball).digest('base64')}`;
      response.setHeader('content-type', 'application/json');
      response.end(
        JSON.stringify({
          name,
          'dist-tags': { latest: manifest.version },
          versions: { [manifest.version]: { ...manifest, dist: { tarball: base + tarballPath, integrity } } },
        }),
      );
    } else if (request.url === tarballPath) {
      response.end(tarball);
    } else {
      response.statusCode = 404;
      response.end('{}');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// Runs npm without blocking this process, which serves the registry.
function runNpm(args, options) {
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const child = spawn('npm', args, { ...options, stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout.on('data', (chunk) => (output += chunk));
    child.stderr.on('data', (chunk) => (output += chunk));
    child.on('error', reject);
    child.on('close', (status) => {
      resolve({ status, output, seconds: Number(process.hrtime.bigint() - started) / 1e9 });
    });
  });
}

module.exports = { startRegistry, runNpm };
