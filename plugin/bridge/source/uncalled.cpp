/*
 * uncalled.cpp - the operations of uncalled.h, which nothing in the plug-in calls.
 */
#include "uncalled.h"

#include "imageattr.h"
#include "pdfextract.h"

#include <iostream>
#include <string>

// The result of SetImageEntityTransparent is passed on unchanged.
int SetImageEntityTransparentUnused(ZcDbObjectId entity, int32_t) {
    return SetImageEntityTransparent(entity);
}

void PrintPdfImageInfo(TET* tet, int document, int image) {
    // Each property is read by a pCOS path built from this prefix: image 3 gives
    // "images[3]/Width".
    std::string prefix = "images[" + std::to_string(image) + "]/";
    auto number = [&](const std::string& path) {
        return (int)TET_pcos_get_number(tet, document, path.c_str());
    };
    int width = number(prefix + "Width"), height = number(prefix + "Height");
    int bpc = number(prefix + "bpc"), c = number(prefix + "colorspaceid");
    // The image holds only the index of its colour space, so the components and name are looked up
    // in the document's colorspaces array.
    std::string space = "colorspaces[" + std::to_string(c) + "]/";
    int components = number(space + "components");
    std::string name = TET_pcos_get_string(tet, document, (space + "name").c_str());
    std::wostream& out = std::wcout;
    // The stream is wide and the name narrow; operator<< widens it character by character.
    out << L"image " << image << L": " << width << L"x" << height << L"pixel, " << components
        << L"x" << bpc << L" bit " << name.c_str();
    // An indexed space's samples are palette entries, so the base space that defines their colours
    // is named too.
    if (name == "Indexed") {
        int b = number(space + "baseid");
        out << L" "
            << TET_pcos_get_string(tet, document,
                                   ("colorspaces[" + std::to_string(b) + "]/name").c_str());
    }
    if (number(prefix + "mergetype") == 1) out << L", mergetype=artificial";
    if (number(prefix + "stencilmask") != 0) out << L", used as stencil mask";
    int mask = number(prefix + "maskid");
    // Image numbers start at 0, so -1 stands for no mask.
    if (mask != -1) out << L", masked with image " << mask;
    out << std::endl;
}
