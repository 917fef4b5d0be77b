#include "builder/LeftOutReport.h"

#include <QChar>
#include <QLatin1StringView>

#include <algorithm>

namespace {

// How many of the names left out a message lists.
constexpr qsizetype ShownNames = 10;

// A character that would not show, or would move the text about.
bool unprintable(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// "\x1A", "\u200B": the escape's letter, then the value in hexadecimal.
QString escape(char letter, char32_t value, int digits)
{
    const QString hex = QString::number(uint(value), 16).toUpper();
    return QStringLiteral("\\") + QLatin1Char(letter) + hex.rightJustified(digits, u'0');
}

// A name as the person can read it and find the file: bytes that are not
// UTF-8 as \xHH, unprintable characters as \r, \n, \t, \xHH or \uHHHH,
// and "\" as "\\", so that it is not taken for a folder separator.
QString shownName(QByteArrayView name)
{
    QString shown;
    qsizetype i = 0;
    while (i < name.size()) {
        const uchar lead = uchar(name[i]);
        const qsizetype length = lead < 0x80                  ? 1
                                 : lead >= 0xC2 && lead <= 0xDF ? 2
                                 : lead >= 0xE0 && lead <= 0xEF ? 3
                                 : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                : 0;
        if (length == 0 || i + length > name.size() || !name.sliced(i, length).isValidUtf8()) {
            shown += escape('x', lead, 2);
            ++i;
            continue;
        }
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (qsizetype k = 1; k < length; ++k)
            c = (c << 6) | (uchar(name[i + k]) & 0x3F);
        i += length;
        if (c == u'\\')
            shown += QStringLiteral("\\\\");
        else if (c == u'\r')
            shown += QStringLiteral("\\r");
        else if (c == u'\n')
            shown += QStringLiteral("\\n");
        else if (c == u'\t')
            shown += QStringLiteral("\\t");
        else if (unprintable(c))
            shown += c < 0x80 ? escape('x', c, 2) : escape('u', c, 4);
        else
            shown += QString::fromUcs4(&c, 1);
    }
    return shown;
}

// Text too long to read whole in a message: its start and its end.
QString elided(const QString &text, qsizetype longest)
{
    if (text.size() <= longest)
        return text;
    const qsizetype head = longest / 2;
    return text.left(head) + u'\u2026' + text.right(longest - head - 1);
}

// "1 file", "2 files".
QString counted(qsizetype n, const char *noun)
{
    const QString text = QString::number(n) + u' ' + QLatin1StringView(noun);
    return n == 1 ? text : text + u's';
}

} // namespace

void LeftOutReport::clear()
{
    m_files = 0;
    m_folders = 0;
    m_shown.clear();
}

void LeftOutReport::note(const QString &folderPath, QByteArrayView name, bool isFolder)
{
    ++(isFolder ? m_folders : m_files);
    const QString prefix = folderPath.endsWith(u'\\') ? folderPath : folderPath + u'\\';
    const QString readable = shownName(name);
    // Sorted as a person reads a list of paths, letter case aside; the
    // walk's own order reads as random.
    const auto before = [](const QString &a, const QString &b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    };
    const QString path = prefix + readable;
    const auto place = std::upper_bound(m_shown.begin(), m_shown.end(), path,
                                        [&](const QString &p, const Shown &s) { return before(p, s.path); });
    if (place == m_shown.end() && m_shown.size() >= ShownNames)
        return;
    // The folders are cut shorter than the name, which the person looks for.
    QString text = elided(prefix, 60) + elided(readable, 120);
    if (isFolder)
        text += u'\\';
    m_shown.insert(place, Shown{path, text});
    if (m_shown.size() > ShownNames)
        m_shown.removeLast();
}

QString LeftOutReport::message() const
{
    const qsizetype total = m_files + m_folders;
    if (total == 0)
        return QString();
    const QString what = m_folders == 0 ? counted(m_files, "file")
                         : m_files == 0 ? counted(m_folders, "folder")
                                        : counted(m_files, "file") + QStringLiteral(" and ")
                                              + counted(m_folders, "folder");
    QString text = QStringLiteral("%1 %2 left out of the song list. Songs.list cannot hold them: their names "
                                  "contain a line break, Ctrl+Z, \"\\\" or bytes that are not UTF-8, or their "
                                  "paths are too long.")
                       .arg(what, total == 1 ? QStringLiteral("was") : QStringLiteral("were"));
    if (m_folders > 0)
        text += QStringLiteral(" A folder is left out with all it holds.");
    text += QStringLiteral(" Rename them and create the list again.\n");
    for (const Shown &shown : m_shown)
        text += u'\n' + shown.text;
    if (total > m_shown.size())
        text += QStringLiteral("\n\u2026 and %1 more.").arg(total - m_shown.size());
    return text;
}
