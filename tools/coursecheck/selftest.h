#pragma once
// Checks of the check's own measures on pictures made in code; 0 when all pass.
int runSelfTest();
