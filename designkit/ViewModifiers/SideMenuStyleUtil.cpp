/*
 * Stores the compact flag between two signals, so a slot directly connected to the first still
 * reads the old value.
 */
#include "designkit/ViewModifiers/SideMenuStyleUtil.h"

namespace quarn::kit {

SideMenuStyleUtil::SideMenuStyleUtil(bool isCompact, QObject* parent) : QObject(parent), isCompact_(isCompact)
{
}

void SideMenuStyleUtil::setIsCompact(bool isCompact)
{
    emit isCompactWillChange(isCompact);
    isCompact_ = isCompact;
    emit isCompactChanged(isCompact_);
}

} // namespace quarn::kit
