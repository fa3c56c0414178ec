#ifndef FAILUREWORDS_H
#define FAILUREWORDS_H

#include <QCoreApplication>
#include <QList>
#include <QString>

// The wizard's words for what went wrong, for its page: a failed transfer,
// a refused certificate, a refused package. The network layer's and the
// unpacker's own (English) texts go only to the log. The texts belong to
// the wizard's translation context ("Window"). Static, any thread.
class FailureWords
{
    Q_DECLARE_TR_FUNCTIONS(Window)
public:
    // Codes of a downloaded package that fails its checks.
    enum PackageCheck { SizeMismatch = 40, Sha256Mismatch = 41, Sha256Missing = 42, Refused = 43 };

    // A failed transfer in words: cannot connect, certificate refused,
    // time-out (timeoutMs: the transfer's limit), refused by the server,
    // checksum mismatch, ...
    static QString transferCause(int error, int status, const QString& text, const QString& host, int timeoutMs,
                                 const QList<int>& sslCodes = QList<int>());
    // A refused certificate's reason in words (code: QSslError::SslError).
    static QString certificateReason(int code);
    // A package's refusal or conflict (as the unpacker gives it for the log).
    static QString problemInWords(const QString& problem);
};

#endif // FAILUREWORDS_H
