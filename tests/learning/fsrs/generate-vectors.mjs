// Writes tests/data/learning/fsrs-vectors.json: review sequences scheduled by the reference FSRS implementation (ts-fsrs,
// pinned in package.json) with the settings the program uses: default parameters, 90 % desired
// retention, no same-day learning steps, no fuzz. Run by hand after changing the settings:
//   npm ci && node generate-vectors.mjs
import { writeFileSync } from 'node:fs';
import { createEmptyCard, fsrs, generatorParameters, Rating, FSRSVersion } from 'ts-fsrs';

const parameters = generatorParameters({ request_retention: 0.9, enable_fuzz: false, enable_short_term: false });
const scheduler = fsrs(parameters);
const DAY_MS = 86400000;

// A small deterministic generator, so the file only changes when the reference does.
let seed = 20261212;
function random() {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
}

function sequence(ratings, lateness) {
    const start = new Date(Date.UTC(2026, 0, 5, 8, 30, 0));
    let card = createEmptyCard(start);
    let now = start;
    const steps = [];
    ratings.forEach((rating, index) => {
        const result = scheduler.next(card, now, rating);
        card = result.card;
        steps.push({
            reviewMs: now.getTime(),
            rating,
            stability: card.stability,
            difficulty: card.difficulty,
            scheduledDays: card.scheduled_days,
            dueMs: card.due.getTime(),
            lapses: card.lapses
        });
        // The next review comes early, on time or late by whole days and some hours.
        const shift = lateness[index % lateness.length];
        now = new Date(Math.max(now.getTime(), card.due.getTime() + shift * DAY_MS));
    });
    return steps;
}

const fixed = [
    [[Rating.Again, Rating.Again, Rating.Good, Rating.Good, Rating.Good], [0]],
    [[Rating.Hard, Rating.Hard, Rating.Hard, Rating.Good], [0]],
    [[Rating.Good, Rating.Good, Rating.Good, Rating.Good, Rating.Good, Rating.Good], [0]],
    [[Rating.Easy, Rating.Easy, Rating.Easy, Rating.Easy], [0]],
    [[Rating.Good, Rating.Again, Rating.Good, Rating.Again, Rating.Easy], [3, -1.5]],
    [[Rating.Good, Rating.Good, Rating.Good, Rating.Again, Rating.Hard, Rating.Good], [10.25, 0.5, -4]]
];
const sequences = fixed.map(([ratings, lateness]) => ({ ratings, lateness }));
for (let i = 0; i < 24; i++) {
    const length = 3 + Math.floor(random() * 8);
    const ratings = [];
    const lateness = [];
    for (let j = 0; j < length; j++) {
        ratings.push(1 + Math.floor(random() * 4));
        lateness.push(Math.round((random() * 12 - 4) * 4) / 4);
    }
    sequences.push({ ratings, lateness });
}

const output = {
    generator: FSRSVersion,
    parameters: { w: parameters.w, requestRetention: parameters.request_retention,
        maximumInterval: parameters.maximum_interval },
    retrievability: [[0, 1], [1, 1], [3, 2.5], [10, 4], [100, 30], [0.5, 0.1]].map(([days, stability]) => ({
        days, stability, value: scheduler.forgetting_curve(days, stability)
    })),
    sequences: sequences.map(({ ratings, lateness }) => ({ steps: sequence(ratings, lateness) }))
};
writeFileSync(new URL('../../data/learning/fsrs-vectors.json', import.meta.url), JSON.stringify(output, null, 1) + '\n');
console.log(`fsrs-vectors.json: ${output.sequences.length} sequences from ts-fsrs ${FSRSVersion}`);
