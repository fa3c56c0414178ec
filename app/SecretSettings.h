#ifndef SECRETSETTINGS_H
#define SECRETSETTINGS_H

#include <QString>

// The settings text (tev.ini) as it crosses the cloud service: the text sent
// goes without the lines of the secret settings (TEVSettings::secretKeys()),
// and a text the service pushes gets the terminal's own values of them back.
// Stateless; used on the GUI thread by the cloud orders and Base.
class SecretSettings
{
public:
    // The text without the lines of the secret settings.
    static QString strip(const QString& ini);
    // The pushed text with each local secret setting put back when the push
    // carries none of its own.
    static QString withLocalSecrets(const QString& pushed, const QString& local);
};

#endif // SECRETSETTINGS_H
