#pragma once
#include <string>
void RunMainSequence();
