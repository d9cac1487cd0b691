// The fixtures' folder: the source tree's, or the copy that a test run as another
// user was given (VELNOR_TEST_DATA_DIR), since that user may not enter the tree.
#pragma once

#include <QString>

inline QString testData(const QString& name) {
    const QString copy = qEnvironmentVariable("VELNOR_TEST_DATA_DIR");
    return (copy.isEmpty() ? QStringLiteral(VELNOR_TEST_DATA) : copy) + u'/' + name;
}
