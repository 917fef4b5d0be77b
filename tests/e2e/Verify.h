#pragma once

#include <QString>
#include <QTest>

// The harness's checks answer nothing, or what went wrong. These fail the
// test with that text when there is any.

#define QVERIFY_NOTHING_WRONG(expr)                                                                                    \
    do {                                                                                                               \
        const QString wrong_ = (expr);                                                                                 \
        QVERIFY2(wrong_.isEmpty(), qPrintable(wrong_));                                                                \
    } while (false)

// message says what the failure means, with %1 where the text goes.
#define QVERIFY_NOTHING_WRONG2(expr, message)                                                                          \
    do {                                                                                                               \
        const QString wrong_ = (expr);                                                                                 \
        QVERIFY2(wrong_.isEmpty(), qPrintable(QString(message).arg(wrong_)));                                          \
    } while (false)
