#include "qt/dialogstate.h"

#include <QSettings>

namespace ui::qt {

void keepQtDialogStateOffTheDisk()
{
    // Nothing can be made under /proc, not even by root.
    const QString nowhere = QStringLiteral("/proc/self/strawmill-no-qt-settings");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
}

} // namespace ui::qt
