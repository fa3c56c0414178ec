/*
 * Turns the numeric results of a transfer and the English reasons for a rejected archive into
 * Slovak sentences. For a transfer, the error code picks the sentence, the HTTP status and server
 * text fill in refusals, and TLS failures gather wording from the certificate codes. Archive
 * problems take a separate path that matches on the text itself. All wording goes through tr(),
 * and input that nothing recognises still yields a message carrying its number or its original
 * text.
 */
#include "FailureWords.h"

#include "Downloader.h"

#include <QMap>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslError>

// The error is a plain int because the class's own codes, Downloader's codes and Qt's NetworkError
// values share one number space. They must stay distinct: two equal case labels in the switch
// would not compile.
QString FailureWords::transferCause(int error, int status, const QString& text, const QString& host, int timeoutMs,
                                    const QList<int>& sslCodes)
{
    // The HTTP status of the network layer's content and server errors.
    static const QMap<int, int> httpStatus{{201, 403}, {202, 405}, {203, 404}, {204, 401}, {206, 409}, {207, 410},
                                           {302, 400}, {401, 500}, {402, 501}, {403, 503}};
    // The server's own words (its reason phrase or message), after Qt's frame.
    QString detail = text;
    // With "… - server replied: Not Found", the 16 characters of the marker are skipped and "Not
    // Found" remains. Without the marker the whole text is kept.
    const int replied = detail.indexOf(QLatin1String("server replied: "));
    if (replied >= 0)
        detail = detail.mid(replied + 16);
    // A status passed by the caller wins; the table only fills in a missing one. Error 203 with
    // status 0 becomes 404, while an unlisted error such as 299 leaves it 0.
    if (status == 0)
        status = httpStatus.value(error, 0);
    // Codes with a fixed sentence return from here, so for them the status and server text are
    // ignored. Only the rest reach the range checks below.
    switch (error) {
    case SizeMismatch: return tr("Veľkosť súboru nesúhlasí so zoznamom aktualizácií.");
    case Sha256Mismatch: return tr("Kontrolný súčet nesúhlasí, súbor bol poškodený alebo zmenený.");
    case Sha256Missing: return tr("Zoznam aktualizácií neuvádza kontrolný súčet súboru.");
    case Refused:
    case -1:
    case -2:
    case QNetworkReply::ProtocolUnknownError:
        return tr("Adresa nie je povolená (len https).");
    case QNetworkReply::SslHandshakeFailedError: {
        QStringList reasons;
        // Different codes can map to the same phrase, so each phrase is added once. An untrusted
        // issuer reported under three codes still gives one reason.
        for (int code : sslCodes) {
            const QString reason = certificateReason(code);
            if (!reasons.contains(reason))
                reasons << reason;
        }
        // Keeps the sentence from ending after its colon when no certificate code was supplied.
        if (reasons.isEmpty())
            reasons << tr("spojenie TLS sa nepodarilo nadviazať");
        return tr("Server nemá dôveryhodný certifikát: %1").arg(reasons.join(QStringLiteral("; ")));
    }
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // only the transfer time-out aborts
        // Whole seconds, rounded down but at least 1: 2500 ms gives 2, and 500 ms gives 1 instead
        // of 0.
        return tr("Server neodpovedal do %1 s.").arg(qMax(1, timeoutMs / 1000));
    case QNetworkReply::ConnectionRefusedError:
        return tr("Nedá sa pripojiť k serveru %1: spojenie odmietol.").arg(host);
    case QNetworkReply::HostNotFoundError:
        return tr("Nedá sa pripojiť k serveru %1: taký server sa nenašiel.").arg(host);
    case QNetworkReply::RemoteHostClosedError:
        return tr("Prenos zo servera %1 bol prerušený: server ukončil spojenie pred koncom.").arg(host);
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return tr("Sieť nie je dostupná.");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return tr("Proxy server nesprostredkoval spojenie (chyba %1).").arg(error);
    case Downloader::NoData: return tr("Server neposlal žiadne dáta.");
    case Downloader::Redirected: return tr("Server žiadosť odmietol: %1").arg(tr("presmerovanie sa nesleduje"));
    case Downloader::SaveFailed:
    case Downloader::NotOpened:
    case Downloader::NoFileName:
        return tr("Súbor sa nedá uložiť do dočasného priečinka.");
    default: break;
    }
    // The error ranges catch content and server errors that have no known status. Error 302 lies
    // outside both ranges and gets here through its mapped status 400.
    if (status >= 300 || (error >= 200 && error < 300) || (error >= 400 && error < 500)) {
        // The status is shown only if known: "[404] Not Found", or just the server's words. If
        // those are empty, trimmed() drops the space left after the bracket.
        QString answer = status > 0 ? QStringLiteral("[%1] ").arg(status) : QString();
        return tr("Server žiadosť odmietol: %1").arg(answer + detail).trimmed();
    }
    // Connection-level errors not named in the switch keep their number, so that the message can
    // still be traced to a cause.
    if (error >= 1 && error < 100)
        return tr("Nedá sa pripojiť k serveru %1 (chyba siete %2).").arg(host).arg(error);
    return tr("Chyba siete %1.").arg(error);
}

// Issuer-chain codes share one phrase, as do the two self-signed ones, which is what lets
// transferCause merge duplicates. An unlisted code is shown as a number.
QString FailureWords::certificateReason(int code)
{
    switch (code) {
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
        return tr("certifikát podpísal server sám sebe");
    case QSslError::HostNameMismatch: return tr("certifikát patrí inému serveru");
    case QSslError::CertificateExpired: return tr("platnosť certifikátu skončila");
    case QSslError::CertificateNotYetValid: return tr("certifikát ešte nie je platný");
    case QSslError::CertificateRevoked: return tr("certifikát bol zrušený");
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
        return tr("vydavateľ certifikátu nie je dôveryhodný");
    default: return tr("certifikát sa nedá overiť (%1)").arg(code);
    }
}

// Matching depends on the exact English wording, so a reason reworded where it is produced must be
// changed here too.
QString FailureWords::problemInWords(const QString& problem)
{
    // The unpacker's reasons (kept in English for the log), for the page.
    static const QRegularExpression listing(QStringLiteral("^archive listing failed \\(exit code (-?\\d+)\\)(.*)$"));
    const auto m = listing.match(problem);
    // Text after the closing parenthesis is taken to mean the listing did not finish in time, and
    // the exit code is then left out. "archive listing failed (exit code 2)" has no such text and
    // reports code 2.
    if (m.hasMatch())
        return m.captured(2).isEmpty() ? tr("zoznam obsahu balíka sa nedá prečítať (7-Zip skončil s kódom %1)").arg(m.captured(1))
                                       : tr("zoznam obsahu balíka sa nedá prečítať (7-Zip neskončil včas)");
    // QT_TR_NOOP only marks the strings for translation; the lookup happens at tr(k[1]) below.
    // Prefixes that end in ": " are followed by a path, so both columns keep the trailing space.
    static const char* const known[][2] = {
        {"a file is where a folder goes: ", QT_TR_NOOP("v ceste je súbor, kde má byť priečinok: ")},
        {"a folder is where a file goes: ", QT_TR_NOOP("v ceste je priečinok, kde má byť súbor: ")},
        {"absolute path: ", QT_TR_NOOP("absolútna cesta: ")},
        {"path leaves the folder: ", QT_TR_NOOP("cesta vedie mimo priečinka: ")},
        {"link entry", QT_TR_NOOP("odkaz v balíku")},
        {"link unpacked: ", QT_TR_NOOP("rozbalil sa odkaz: ")},
        {"not in the listing: ", QT_TR_NOOP("nie je v zozname obsahu: ")},
        {"not unpacked: ", QT_TR_NOOP("nerozbalilo sa: ")},
        {"not a plain file: ", QT_TR_NOOP("nie je obyčajný súbor: ")},
        {"size mismatch: ", QT_TR_NOOP("iná veľkosť než v zozname obsahu: ")},
        {"no listing", QT_TR_NOOP("balík nemá zoznam obsahu")},
    };
    for (const auto& k : known) {
        const QLatin1String english(k[0]);
        if (problem.startsWith(english)) {
            QString rest = problem.mid(english.size());
            // A size mismatch keeps only what precedes the first " (", so "size mismatch: a.dll
            // (10, 12)" leaves "a.dll". A link entry drops everything after its prefix.
            if (english == QLatin1String("size mismatch: ") || english == QLatin1String("link entry"))
                rest = english == QLatin1String("link entry") ? QString() : rest.section(QStringLiteral(" ("), 0, 0);
            return tr(k[1]) + rest;
        }
    }
    // An unknown reason is passed on in its original wording rather than lost.
    return problem;
}
