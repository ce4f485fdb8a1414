#pragma once

#include <QString>

namespace korvane {

// Who made this build and where users reach them, as the About tab names them. Each is a
// build setting; an empty one leaves out what would name it.
struct AboutAddresses {
    // The maker's name in the greeting.
    QString developerName;
    // The product's web page (with its scheme), where the FAQ is.
    QString website;
    // The support address, for mail.
    QString supportEmail;
    // The newsletter's web page.
    QString newsletter;

    // The addresses this build was configured with.
    static AboutAddresses fromBuild();
    // `address` without its scheme and without a trailing "/", as a link's label shows it.
    static QString withoutScheme(const QString& address);
};

}  // namespace korvane
