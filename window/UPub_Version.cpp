#include "UPub_Version.h"

#include <exception>

QString ApplyVersionText(const QString& Text, const QString& Version) {
    static constexpr QStringView Token = u"$V$";
    try {
        // Matched in place: upper-casing a copy can change its length ("ß"
        // becomes "SS"), and positions in the copy would then point elsewhere
        // in Text.
        QString result;
        result.reserve(Text.size());
        const QStringView text(Text);
        qsizetype copiedUpTo = 0;
        qsizetype at = 0;
        while (at + Token.size() <= text.size()) {
            if (text.sliced(at, Token.size()).compare(Token, Qt::CaseInsensitive) == 0) {
                result += text.sliced(copiedUpTo, at - copiedUpTo);
                result += Version;
                at += Token.size();
                copiedUpTo = at;
            } else {
                ++at;
            }
        }
        result += text.sliced(copiedUpTo);
        return result;
    } catch (const std::exception&) {
        return Text;
    }
}
