/*
 * Checks that Confirma_Sim_Nao turns the scripted prompter's planned yes and no answers into "S"
 * and "N", and passes its text on unchanged as the question asked.
 */
#include "entry/ui/entry_fields.h"
#include "support/scripted_prompter.h"

#include <gtest/gtest.h>

using namespace zem;

namespace {

QString L(const char *s) {
    return QString::fromUtf8(s);
}

TEST(EntryFields, YesNoQuestionAnswersSOrN) {
    test::ScriptedPrompter p;
    p.planConfirm(true);
    p.planConfirm(false);
    EXPECT_EQ(Confirma_Sim_Nao(p, L("APAGA?")), L("S"));
    EXPECT_EQ(Confirma_Sim_Nao(p, L("APAGA?")), L("N"));
    ASSERT_EQ(p.questions().size(), 2u);
    EXPECT_EQ(p.questions()[0], L("APAGA?"));
}

} // namespace
