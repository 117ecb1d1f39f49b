/*
 * Schedules spaced-repetition reviews from a card's stability (in days) and difficulty (1 to 10),
 * using a 21-weight parameter set. ratingForAttempt turns a practice score and hint level into a
 * grade from 1 (Again) to 4 (Easy). review counts the whole UTC days since the last review and
 * derives the chance of recall from them. It then computes the next memory and interval for all
 * four grades and makes the intervals strictly increasing. Last, it copies the chosen grade's
 * values into a new card with updated due time, counts and lapses.
 */
#include "learning/FsrsScheduler.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {

constexpr double MinimumStability = 0.001;
constexpr double MaximumStability = 36500.0;
constexpr qint64 SecondsPerDay = 86400;

// The reference implementation rounds its intermediate values to eight decimals (half up);
// doing the same keeps long review histories on the same days.
double round8(double value)
{
    // Half up: 0.123456789 gives floor(12345678.9 + 0.5) / 1e8 = 0.12345679.
    return std::floor(value * 1e8 + 0.5) / 1e8;
}

double clamp(double value, double low, double high)
{
    return std::min(std::max(value, low), high);
}

// Whole calendar days (UTC) between two instants, as the reference counts elapsed time.
int calendarDaysBetween(qint64 from, qint64 to)
{
    // Days are counted by UTC date, not by 24-hour spans: 23:59 to 00:01 the next day counts 1,
    // and 00:01 to 23:59 on one day counts 0.
    const auto day = [](qint64 seconds) {
        return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).date().toJulianDay();
    };
    return int(day(to) - day(from));
}

} // namespace

ReviewRating ratingForAttempt(double score, int hintLevel)
{
    // A hint level of 4 or more is always Again. Otherwise: score 0.7 is Hard, 0.95 is Good, 1.0
    // with any hint is Good, and 1.0 without hints is Easy.
    if (score < 0.6 || hintLevel >= 4)
        return ReviewRating::Again;
    if (score < 0.9)
        return ReviewRating::Hard;
    if (score < 1.0 || hintLevel > 0)
        return ReviewRating::Good;
    return ReviewRating::Easy;
}

bool attemptNeedsReview(double score, int hintLevel)
{
    // Exactly the attempts that ratingForAttempt rates Again or Hard.
    return score < 0.9 || hintLevel >= 4;
}

const FsrsScheduler::Parameters& FsrsScheduler::defaultParameters()
{
    // Weights 0 to 3 are the first stabilities for grades 1 to 4, and weight 20 gives the decay.
    static const Parameters parameters = {0.212,  1.2931, 2.3065, 8.2956, 6.4133, 0.8334, 3.0194,
                                          0.001,  1.8722, 0.1666, 0.796,  1.4835, 0.0614, 0.2629,
                                          1.6483, 0.6014, 1.8729, 0.5425, 0.0912, 0.0658, 0.1542};
    return parameters;
}

FsrsScheduler::FsrsScheduler(double desiredRetention, const Parameters& parameters) : m_w(parameters)
{
    m_decay = -m_w[20];
    // The factor makes retrievability exactly 0.9 when the elapsed days equal the stability,
    // because (1 + factor)^decay = 0.9.
    m_factor = round8(std::exp(std::log(0.9) / m_decay) - 1.0);
    // Solves retrievability = desiredRetention for elapsed days and divides by stability. A
    // retention of 0.9 therefore gives a modifier of 1, so the interval equals the stability.
    m_intervalModifier = round8((std::pow(desiredRetention, 1.0 / m_decay) - 1.0) / m_factor);
}

double FsrsScheduler::retrievability(double elapsedDays, double stability) const
{
    // After 0 days this is 1; after exactly stability days it is 0.9.
    return round8(std::pow(1.0 + m_factor * elapsedDays / stability, m_decay));
}

double FsrsScheduler::initialDifficulty(int grade) const
{
    // For grade 1, exp(0) = 1, so the difficulty starts at exactly w[4].
    return round8(m_w[4] - std::exp((grade - 1) * m_w[5]) + 1.0);
}

double FsrsScheduler::nextDifficulty(double difficulty, int grade) const
{
    // Grades below Good raise difficulty and Easy lowers it. Multiplying by (10 − d) / 9 shrinks
    // the step as difficulty nears 10.
    const double delta = -m_w[6] * (grade - 3);
    const double damped = difficulty + round8(delta * (10.0 - difficulty) / 9.0);
    // Mean reversion towards the difficulty of a first "easy" answer.
    const double reverted =
        round8(m_w[7] * initialDifficulty(int(ReviewRating::Easy)) + (1.0 - m_w[7]) * damped);
    return clamp(reverted, 1.0, 10.0);
}

double FsrsScheduler::recallStability(double difficulty, double stability, double recall, int grade) const
{
    // Hard and Easy scale the growth by w[15] and w[16]; Good uses 1.
    const double hardPenalty = grade == int(ReviewRating::Hard) ? m_w[15] : 1.0;
    const double easyBonus = grade == int(ReviewRating::Easy) ? m_w[16] : 1.0;
    // Growth is larger for easier cards, lower stability and lower recall. Full recall (1.0) makes
    // exp(0) − 1 = 0, so stability stays the same.
    const double growth = std::exp(m_w[8]) * (11.0 - difficulty) * std::pow(stability, -m_w[9]) *
                          (std::exp((1.0 - recall) * m_w[10]) - 1.0) * hardPenalty * easyBonus;
    return round8(clamp(stability * (1.0 + growth), MinimumStability, MaximumStability));
}

double FsrsScheduler::forgetStability(double difficulty, double stability, double recall) const
{
    return round8(clamp(m_w[11] * std::pow(difficulty, -m_w[12]) *
                            (std::pow(stability + 1.0, m_w[13]) - 1.0) * std::exp((1.0 - recall) * m_w[14]),
                        MinimumStability, MaximumStability));
}

FsrsScheduler::Memory FsrsScheduler::nextMemory(const ReviewCard& card, double recall, int grade) const
{
    // A new card, or one with both values zero, starts from weight grade − 1, but never below 0.1
    // days.
    if (card.isNew() || (card.stability == 0 && card.difficulty == 0))
        return {std::max(m_w[grade - 1], 0.1), clamp(initialDifficulty(grade), 1.0, 10.0)};
    double stability;
    // The lapse stability is the forget formula capped at the current stability.
    if (grade == int(ReviewRating::Again)) {
        // A lapse never raises stability.
        stability = clamp(round8(card.stability), MinimumStability,
                          forgetStability(card.difficulty, card.stability, recall));
    } else {
        stability = recallStability(card.difficulty, card.stability, recall, grade);
    }
    return {stability, nextDifficulty(card.difficulty, grade)};
}

int FsrsScheduler::intervalDays(double stability) const
{
    // Rounded half up, then held between 1 day and m_maximumInterval.
    const double days = std::floor(stability * m_intervalModifier + 0.5);
    return int(std::min(std::max(1.0, days), double(m_maximumInterval)));
}

ReviewCard FsrsScheduler::review(const ReviewCard& card, ReviewRating rating, qint64 now) const
{
    // A new card counts 0 elapsed days and full recall.
    const int elapsed = card.isNew() ? 0 : calendarDaysBetween(card.lastReview, now);
    const double recall = card.isNew() ? 1.0 : retrievability(elapsed, card.stability);

    // The four answers are scheduled together so that a better grade never comes back sooner.
    std::array<Memory, 4> memories;
    std::array<int, 4> intervals;
    for (int grade = 1; grade <= 4; ++grade) {
        memories[grade - 1] = nextMemory(card, recall, grade);
        intervals[grade - 1] = intervalDays(memories[grade - 1].stability);
    }
    // Raw intervals 1, 1, 3, 3 become 1, 2, 3, 4: Again is at most Hard, and each better grade is
    // at least one day longer.
    intervals[0] = std::min(intervals[0], intervals[1]);
    intervals[1] = std::max(intervals[1], intervals[0] + 1);
    intervals[2] = std::max(intervals[2], intervals[1] + 1);
    intervals[3] = std::max(intervals[3], intervals[2] + 1);

    // Grades 1 to 4 map to array slots 0 to 3.
    const int index = int(rating) - 1;
    ReviewCard next = card;
    next.stability = memories[index].stability;
    next.difficulty = memories[index].difficulty;
    next.scheduledDays = intervals[index];
    next.lastReview = now;
    // due is now plus whole days in seconds; it is not aligned to a day boundary.
    next.due = now + qint64(intervals[index]) * SecondsPerDay;
    next.reviews = card.reviews + 1;
    // Only a lapse on a card already reviewed counts; Again on a new card leaves lapses as they
    // were.
    if (rating == ReviewRating::Again && !card.isNew())
        ++next.lapses;
    return next;
}
