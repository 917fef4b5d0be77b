#include "requests/TextFold.h"

#include <QChar>
#include <QList>
#include <QString>

namespace Requests {

namespace {

bool dropsItsMarks(QChar::Script script)
{
    return script == QChar::Script_Latin || script == QChar::Script_Greek || script == QChar::Script_Cyrillic;
}

bool isCombiningMark(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
           || category == QChar::Mark_Enclosing;
}

} // namespace

QByteArray foldForSearch(QStringView text)
{
    // Folded first, so that the marks a fold brings (as "İ" does) go too.
    const QString decomposed = text.toString().toCaseFolded().normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    // The script of the letter that the marks sit on.
    QChar::Script base = QChar::Script_Unknown;
    for (const char32_t c : decomposed.toUcs4()) {
        if (isCombiningMark(c)) {
            if (dropsItsMarks(base))
                continue;
        } else {
            base = QChar::script(c);
        }
        if (QChar::requiresSurrogates(c)) {
            kept += QChar(QChar::highSurrogate(c));
            kept += QChar(QChar::lowSurrogate(c));
        } else {
            kept += QChar(char16_t(c));
        }
    }
    return kept.toUtf8();
}

} // namespace Requests
