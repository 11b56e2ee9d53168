/*
 * Decides whether a rating passes a filter and words filters and ratings for the user. The star
 * filters have no cases of their own: their distance from All in the enum is the least number of
 * stars, so they must directly follow All in rising order.
 */
#include "slides/ratingfilter.h"

bool ratingPasses(RatingFilter filter, int rating) {
    switch (filter) {
    case RatingFilter::All:
        return true;
    case RatingFilter::Unrated:
        return rating == 0;
    case RatingFilter::HideRejected:
        return rating >= 0;
    default:
        // Min3Stars is 3 places after All, so ratings 3 to 5 pass, while 0 and -1 fail.
        return rating >= int(filter) - int(RatingFilter::All);
    }
}

QString hiddenByFilterText(RatingFilter filter) {
    QString why;
    switch (filter) {
    case RatingFilter::All:
        return QStringLiteral("No picture");
    case RatingFilter::Unrated:
        why = QStringLiteral("Every picture here is rated");
        break;
    case RatingFilter::HideRejected:
        why = QStringLiteral("Every picture here is rejected");
        break;
    default: {
        const int stars = int(filter) - int(RatingFilter::All);
        why = stars == 1 ? QStringLiteral("No picture here has a star")
                         : QStringLiteral("No picture here has %1 stars or more").arg(stars);
    }
    }
    return why + QStringLiteral(": Slide Show, Filter, Show All shows them again");
}

QString ratingWords(int rating) {
    if (rating < 0)
        return QStringLiteral("rejected");
    if (rating == 0)
        return QStringLiteral("not rated");
    // Repeats the star character, at most five times even for a higher rating.
    return QString(qMin(rating, 5), QChar(0x2605));
}

QString ratedNews(const QString& name, int rating) {
    if (rating < 0)
        return QStringLiteral("Rejected %1").arg(name);
    if (rating == 0)
        return QStringLiteral("Took the rating off %1").arg(name);
    return QStringLiteral("Rated %1 %2").arg(name, ratingWords(rating));
}
