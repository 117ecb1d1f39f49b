#pragma once

#include <QtGlobal>

#include <array>

// How well the learner recalled a sentence, on the scheduler's four-grade scale.
enum class ReviewRating
{
    Again = 1,
    Hard = 2,
    Good = 3,
    Easy = 4,
};

// The grade a dictation attempt earns:
//   Again  below 60 %, or hint level 4 or 5 (most of the text shown), or marked "没听清";
//   Hard   60 % to below 90 %;
//   Good   90 % to below 100 %, or 100 % after hints 1 to 3;
//   Easy   100 % without hints.
// score is 0..1; hintLevel 0 means no hint.
ReviewRating ratingForAttempt(double score, int hintLevel);

// Whether an attempt puts a sentence that is not yet reviewed into review: it scored below 90 %
// or needed hint level 4 or 5.
bool attemptNeedsReview(double score, int hintLevel);

// One sentence's place in spaced review. A card with no reviews is new.
struct ReviewCard
{
    double stability = 0;  // days until recall falls to 90 %
    double difficulty = 0; // 1 (easy) .. 10 (hard)
    qint64 lastReview = 0; // seconds since the epoch; 0 for a new card
    qint64 due = 0;        // seconds since the epoch
    int scheduledDays = 0;
    int reviews = 0;
    int lapses = 0;

    bool isNew() const { return reviews == 0; }
};

// FSRS-6 with its published default parameters, scheduling in whole days (no same-day
// learning steps: a sentence comes back on a later day, not minutes later) and without
// interval fuzz, so that a schedule is reproducible.
class FsrsScheduler
{
public:
    static constexpr int ParameterCount = 21;
    using Parameters = std::array<double, ParameterCount>;

    explicit FsrsScheduler(double desiredRetention = 0.9, const Parameters& parameters = defaultParameters());

    static const Parameters& defaultParameters();

    // Probability of recall after elapsedDays for a memory of the given stability.
    double retrievability(double elapsedDays, double stability) const;

    // The card after a review with rating at time now (seconds since the epoch).
    ReviewCard review(const ReviewCard& card, ReviewRating rating, qint64 now) const;

private:
    struct Memory
    {
        double stability;
        double difficulty;
    };

    Memory nextMemory(const ReviewCard& card, double recall, int grade) const;
    double initialDifficulty(int grade) const;
    double nextDifficulty(double difficulty, int grade) const;
    double recallStability(double difficulty, double stability, double recall, int grade) const;
    double forgetStability(double difficulty, double stability, double recall) const;
    int intervalDays(double stability) const;

    Parameters m_w;
    double m_decay;
    double m_factor;
    double m_intervalModifier;
    int m_maximumInterval = 36500;
};
