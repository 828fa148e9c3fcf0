// main.cpp - the entry of ZelImageDoc: arguments are not read.
#include "imgdoc.h"

int main() {
    return wmain(0, nullptr);
}
