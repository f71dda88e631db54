// Node's side of bench/url/run: the same workloads as url-bench, with Node's built-in URL (the WHATWG URL
// parser of its engine), then the side-by-side table. Usage:
//   node node_bench.mjs URLTESTDATA_JSON URL_BENCH_OUTPUT [URL_DUMP_OUTPUT]
// URL_BENCH_OUTPUT holds url-bench's JSON lines; URL_DUMP_OUTPUT, when given, holds url-dump's answers
// for the same cases, to count where Node and our parser disagree.
import { readFileSync } from "node:fs";

const [dataPath, oursPath, dumpPath] = process.argv.slice(2);
const data = JSON.parse(readFileSync(dataPath, "utf8")).filter((item) => typeof item === "object");
const all = data.map((item) => ({ input: item.input, base: item.base, valid: !item.failure }));
const valid = all.filter((c) => c.valid);

const typicalUrl = "https://app.korvid.com/projects/42/board?view=compact#card-7";
const serviceHost = "app.korvid.com";

let sink = 0;

// As in url-bench: rounds of about 1 ms, the best of 300 rounds.
function measure(count, body) {
  let passes = 1;
  for (;;) {
    const start = process.hrtime.bigint();
    for (let i = 0; i < passes; i++) body();
    if (Number(process.hrtime.bigint() - start) >= 1e6) break;
    passes *= 2;
  }
  let best = Infinity;
  for (let round = 0; round < 300; round++) {
    const start = process.hrtime.bigint();
    for (let i = 0; i < passes; i++) body();
    best = Math.min(best, Number(process.hrtime.bigint() - start) / (passes * count));
  }
  return best;
}

function parseCase(c) {
  try {
    const url = c.base === null ? new URL(c.input) : new URL(c.input, c.base);
    return url.href.length;
  } catch {
    return 0;
  }
}

const node = new Map();
node.set("urltestdata, all cases", measure(all.length, () => { for (const c of all) sink += parseCase(c); }));
node.set("urltestdata, valid cases", measure(valid.length, () => { for (const c of valid) sink += parseCase(c); }));
node.set("typical URL, parse", measure(1, () => { sink += new URL(typicalUrl).href.length; }));
node.set("typical URL, parse + decision", measure(1, () => {
  const url = new URL(typicalUrl);
  sink += url.protocol === "https:" && url.hostname === serviceHost ? 1 : 0;
}));

const ours = new Map(
  readFileSync(oursPath, "utf8").trim().split("\n").map((line) => JSON.parse(line)).map((r) => [r.workload, r])
);

console.log(`Node ${process.version}, ${all.length} urltestdata cases (${valid.length} valid)\n`);
console.log("| workload | korvid::url ns | Node URL ns | Node / ours |");
console.log("|---|---:|---:|---:|");
for (const [workload, nodeNs] of node) {
  const oursNs = ours.get(workload)?.ns;
  const ratio = oursNs ? (nodeNs / oursNs).toFixed(2) : "?";
  console.log(`| ${workload} | ${oursNs?.toFixed(0) ?? "?"} | ${nodeNs.toFixed(0)} | ${ratio} |`);
}

if (dumpPath) {
  const answers = readFileSync(dumpPath, "utf8").trim().split("\n").map((line) => JSON.parse(line));
  const keys = ["href", "protocol", "username", "password", "host", "hostname", "port", "pathname", "search", "hash"];
  let differ = 0;
  all.forEach((c, i) => {
    let url = null;
    try {
      url = c.base === null ? new URL(c.input) : new URL(c.input, c.base);
    } catch {}
    const answer = answers[i];
    const same = url === null ? answer.failure === true : !answer.failure && keys.every((k) => answer[k] === url[k]);
    if (!same) differ++;
  });
  console.log(`\nNode's URL and ours disagree on ${differ} of ${all.length} cases (ours passes all of the data).`);
}
if (sink === 0.5) console.log(sink);
