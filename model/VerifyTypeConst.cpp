/*
 * Defines the two values that ScriptVerify.verify_type may hold.
 */
#include "model/VerifyTypeConst.h"

const QString VerifyTypeConst::DICT = QStringLiteral("dictionaries");
const QString VerifyTypeConst::RULE = QStringLiteral("rules");

VerifyTypeConst::VerifyTypeConst() {}
