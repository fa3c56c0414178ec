#include "TextFolding.h"

#include <QCryptographicHash>
#include <QVector>

namespace {
// The compatibility decomposition works character by character, and the
// canonical reordering that follows only moves combining marks, which are
// never ASCII. So the ASCII units of a folded text are, in order, the ASCII
// units of each character's own decomposition, and any stretch of the text
// can be decomposed by itself as long as a surrogate pair stays together.

QString decomposedAscii(const QChar* units, int count)
{
    const QString decomposed = QString(units, count).normalized(QString::NormalizationForm_KD);
    QString kept;
    for (const QChar c : decomposed) {
        if (c.unicode() < 128)
            kept.append(c);
    }
    return kept;
}

// Characters below this limit (Latin, Greek, Cyrillic: the names the
// terminal stores) are folded through a table built once from the same
// decomposition; the rest is decomposed a stretch at a time.
const ushort TABLE_END = 0x0500;

class FoldTable
{
public:
    FoldTable()
    {
        mOffsets.reserve(TABLE_END - 128 + 1);
        for (ushort u = 128; u < TABLE_END; ++u) {
            mOffsets.append(mText.size());
            const QChar c(u);
            mText += decomposedAscii(&c, 1);
        }
        mOffsets.append(mText.size());
    }

    void append(ushort u, QString& out) const
    {
        const int i = u - 128;
        out.append(mText.constData() + mOffsets.at(i), mOffsets.at(i + 1) - mOffsets.at(i));
    }

private:
    QString mText;
    QVector<int> mOffsets;
};

const FoldTable& foldTable()
{
    static const FoldTable table;
    return table;
}
} // namespace

QString toAscii(const QString& text)
{
    const FoldTable& table = foldTable();
    const QChar* units = text.constData();
    const int size = text.size();
    QString result;
    result.reserve(size);
    int i = 0;
    while (i < size) {
        const ushort u = units[i].unicode();
        if (u == 0)
            break;
        if (u < 128) {
            int end = i + 1;
            while (end < size && units[end].unicode() < 128 && units[end].unicode() != 0)
                ++end;
            result.append(units + i, end - i);
            i = end;
        } else if (u < TABLE_END) {
            table.append(u, result);
            ++i;
        } else {
            // Everything else up to the next ASCII or table character; the
            // stretch never splits a surrogate pair.
            int end = i + 1;
            while (end < size && units[end].unicode() >= TABLE_END)
                ++end;
            result += decomposedAscii(units + i, end - i);
            i = end;
        }
    }
    return result;
}

QString md5Hex(const QString& text)
{
    QByteArray bytes = text.toLatin1();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}
