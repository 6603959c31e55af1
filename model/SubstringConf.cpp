#include "model/SubstringConf.h"

SubstringConf::SubstringConf() = default;

SubstringConf::~SubstringConf() = default;

// The column names are literal strings, parsingFielId included, so renaming a field leaves its
// stored column name unchanged.
void SubstringConf::ormRegister(orm::Table<SubstringConf>& t)
{
    t.text(QStringLiteral("parsingFielId"), &SubstringConf::parsingFielId);
    t.text(QStringLiteral("startStr"), &SubstringConf::startStr);
    t.text(QStringLiteral("endStr"), &SubstringConf::endStr);
}
