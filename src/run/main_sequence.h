#pragma once
void RunMainSequence();
