#pragma once

#include <QString>

// Which pictures a window shows, by their rating. In menu order.
enum class RatingFilter {
    All,
    Min1Star,
    Min2Stars,
    Min3Stars,
    Min4Stars,
    Min5Stars,
    Unrated,
    HideRejected,
};
constexpr int kRatingFilterCount = 8;

// rating: -1 rejected, 0 none, 1..5 stars.
bool ratingPasses(RatingFilter filter, int rating);
// Why a window whose filter hides all its pictures shows none.
QString hiddenByFilterText(RatingFilter filter);
// A rating in stars, or "rejected"; "not rated" for none.
QString ratingWords(int rating);
// The status line's news of a rating given to a picture.
QString ratedNews(const QString& name, int rating);
