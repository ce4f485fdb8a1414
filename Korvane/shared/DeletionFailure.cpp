#include "Korvane/shared/DeletionFailure.h"

#include <QCoreApplication>

#include "KorvaneKit/storage/DatabaseError.h"

namespace korvane {

QString deletionFailureText(const QString& failure, const std::exception_ptr& error) {
    if (!error) {
        return failure;
    }
    try {
        std::rethrow_exception(error);
    } catch (const DatabaseError& databaseError) {
        if (databaseError.isBusy()) {
            //: Second sentence of the alert of a failed deletion
            return failure + QStringLiteral(" ") +
                   QCoreApplication::translate(
                       "DeletionFailure",
                       "Another program kept the history database locked. Try again once it "
                       "is done.");
        }
        if (databaseError.isFull()) {
            //: Second sentence of the alert of a failed deletion: the database could not
            //: grow, as on a full disk
            return failure + QStringLiteral(" ") +
                   QCoreApplication::translate("DeletionFailure", "The database or disk is full.");
        }
    } catch (...) {
    }
    return failure;
}

}  // namespace korvane
