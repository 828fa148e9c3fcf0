// kova.dcl - the dialogs of the zelrast plug-in. The runners find their tiles by key; the
// layouts are this file's own.

// ---- Pieces the conversion dialogs share -------------------------------------------------

zel_number : edit_box {
    edit_width = 8;
    edit_limit = 16;
}

zel_swatch : image_button {
    width = 3;
    height = 1;
    fixed_width = true;
}

zel_palette : image_button {
    width = 48;
    height = 5;
    fixed_width = true;
    fixed_height = true;
}

// The conversion type and the rectification, common to the three conversion dialogs.
zel_conversion : row {
    : boxed_radio_column {
        label = "Convert to";
        : radio_button { key = "cad"; label = "&CAD vectors"; }
        : radio_button { key = "contour"; label = "C&ontours"; }
    }
    : boxed_radio_column {
        key = "rectify_box";
        label = "Rectification";
        : radio_button { key = "ortho"; label = "&Orthogonal"; }
        : radio_button { key = "none"; label = "&None"; }
        : radio_button { key = "ref"; label = "By &reference lines <"; }
    }
    : list_box {
        key = "reference";
        label = "Reference lines";
        height = 4;
        width = 20;
    }
}

zel_smoothing : column {
    key = "smoothSettings";
    : zel_number { key = "smooth_indx"; label = "Smoothing (1-9):"; edit_limit = 1; }
    : slider {
        key = "sliderNumElements";
        min_value = 1;
        max_value = 9;
        small_increment = 1;
        big_increment = 1;
    }
}

zel_output : row {
    : boxed_column {
        key = "contour_settings";
        label = "Contours";
        : zel_number { key = "elevation"; label = "Elevation:"; }
    }
    : toggle { key = "save_raster"; label = "&Keep the raster"; }
}

// ---- Vectorising ---------------------------------------------------------------------------

rasterconvert : dialog {
    label = "Raster to Vector";
    zel_conversion;
    : boxed_row {
        key = "line_widths";
        label = "Line widths";
        : toggle { key = "by_width"; label = "Widths by the &pen table"; }
        : button { key = "size_table"; label = "Pen &sizes..."; }
    }
    : boxed_column {
        key = "advanced";
        label = "Advanced";
        : row {
            : toggle { key = "arrowheads"; label = "&Arrow heads"; }
            : toggle { key = "linestyle"; label = "&Line styles"; }
            : toggle { key = "linear"; label = "L&inear"; }
        }
        : row {
            : zel_number { key = "gapjump"; label = "Gap jump:"; }
            : button { key = "gappick"; label = "&Gap <"; }
        }
    }
    : boxed_column {
        key = "polyline_spline_smooth";
        label = "Curves";
        : radio_row {
            : radio_button { key = "polyline"; label = "&Polylines"; }
            : radio_button { key = "spline"; label = "Spl&ines"; }
        }
        zel_smoothing;
    }
    zel_output;
    ok_cancel;
}

rastersmooth : dialog {
    label = "Smooth Raster to Vector";
    zel_conversion;
    : boxed_column {
        label = "Line widths";
        : toggle { key = "line_widths"; label = "Give lines &widths"; }
        : row {
            : radio_column {
                : radio_button { key = "fixed"; label = "&Fixed"; }
                : radio_button { key = "table"; label = "By the pen &table"; }
                : radio_button { key = "average"; label = "&Average"; }
            }
            : button { key = "size_table"; label = "Pen &sizes..."; }
        }
        : row {
            key = "user_option";
            : zel_number { key = "fwidth"; label = "Width:"; }
            : button { key = "box"; label = "&Box <"; }
            : button { key = "pick"; label = "P&ick <"; }
        }
    }
    : boxed_column {
        key = "advanced";
        label = "Advanced";
        : text { label = "Nothing more for smoothed outlines."; }
    }
    : boxed_column {
        key = "polyline_spline_smooth";
        label = "Curves";
        zel_smoothing;
    }
    zel_output;
    ok_cancel;
}

edgeconvert : dialog {
    label = "Edges to Vector";
    zel_conversion;
    : boxed_column {
        key = "advanced";
        label = "Advanced";
        : text { label = "Nothing more for edges."; }
    }
    : boxed_column {
        key = "polyline_spline_smooth";
        label = "Curves";
        : radio_row {
            : radio_button { key = "polyline"; label = "&Polylines"; }
            : radio_button { key = "spline"; label = "Spl&ines"; }
        }
        zel_smoothing;
    }
    zel_output;
    ok_cancel;
}

pensize_table : dialog {
    label = "Pen Sizes";
    : list_box {
        key = "width_select";
        label = "Pens";
        height = 16;
        width = 40;
    }
    : text { key = "width_guide"; label = "Widths in inches"; }
    : row {
        : zel_number { key = "color_number"; label = "Colour:"; edit_limit = 3; }
        : image { key = "show_image_color"; width = 4; height = 1; color = 0; }
        : zel_number { key = "p_width"; label = "Width:"; }
    }
    : zel_number { key = "default_width"; label = "Default width:"; }
    ok_cancel;
}

// ---- Rasterising, contour elevations, colours ----------------------------------------------

rasterize : dialog {
    label = "Rasterize";
    : boxed_column {
        label = "Line widths";
        : row {
            : radio_column {
                : radio_button { key = "table"; label = "By the pen &table"; }
                : radio_button { key = "fixed"; label = "&Fixed"; }
            }
            : button { key = "size_table"; label = "Pen &sizes..."; }
        }
        : row {
            key = "user_option";
            : zel_number { key = "fwidth"; label = "Width:"; }
            : button { key = "box"; label = "&Box <"; }
            : button { key = "pick"; label = "P&ick <"; }
        }
    }
    : toggle { key = "dtext_shx_checkbox"; label = "Text in &SHX fonts"; }
    : toggle { key = "save_vector"; label = "&Keep the vectors"; }
    ok_cancel;
}

cinfo : dialog {
    label = "Contour Elevations";
    : zel_number { key = "b_elev"; label = "Base elevation:"; }
    : zel_number { key = "c_int"; label = "Contour interval:"; }
    ok_cancel;
}

// The colour chooser: swatches of the first colours and the greys (each carries its number
// in "color"), two palettes of 24 x 5 cells, the colour typed or chosen and its swatch.
zel_colours : column {
    : row {
        : zel_swatch { key = "001"; color = 1; }
        : zel_swatch { key = "002"; color = 2; }
        : zel_swatch { key = "003"; color = 3; }
        : zel_swatch { key = "004"; color = 4; }
        : zel_swatch { key = "005"; color = 5; }
        : zel_swatch { key = "006"; color = 6; }
        : zel_swatch { key = "007"; color = 7; }
        : zel_swatch { key = "008"; color = 8; }
        : zel_swatch { key = "009"; color = 9; }
    }
    : zel_palette { key = "hiside"; color = 0; }
    : zel_palette { key = "loside"; color = 0; }
    : row {
        : zel_swatch { key = "250"; color = 250; }
        : zel_swatch { key = "251"; color = 251; }
        : zel_swatch { key = "252"; color = 252; }
        : zel_swatch { key = "253"; color = 253; }
        : zel_swatch { key = "254"; color = 254; }
        : zel_swatch { key = "255"; color = 255; }
    }
    : row {
        : edit_box { key = "color_edit"; label = "Colour:"; edit_width = 10; edit_limit = 16; }
        : image { key = "color_image"; width = 6; height = 1; color = 0; }
    }
    : text { key = "invalid"; label = ""; }
}

Rcolordialog : dialog {
    label = "Raster Colour";
    zel_colours;
    ok_cancel;
}

Hcolordialog : dialog {
    label = "Highlight Colour";
    zel_colours;
    ok_cancel;
}

// ---- Training review options ---------------------------------------------------------------

textTrain : dialog {
    label = "Training Review";
    : boxed_row {
        label = "Characters";
        : toggle { key = "toggleCharacters"; label = "Only &these:"; }
        : list_box { key = "listSearchChars"; height = 5; width = 12; }
        : button { key = "buttonEditCharList"; label = "&Edit..."; }
    }
    : boxed_row {
        label = "Orientations";
        : toggle { key = "toggleOrient"; label = "Only t&hese:"; }
        : list_box { key = "listSearchOrient"; height = 5; width = 12; }
        : button { key = "buttonEditOrientList"; label = "E&dit..."; }
    }
    ok_cancel;
}

TextTrainChars : dialog {
    label = "Characters to Review";
    : row {
        : edit_box { key = "editSearchChar"; edit_width = 10; edit_limit = 32; }
        : button { key = "buttonAddChar"; label = "&Add"; }
    }
    : list_box { key = "listChars"; height = 8; width = 20; }
    : row {
        : button { key = "buttonDeleteChar"; label = "&Delete"; }
        : button { key = "buttonDeleteAllChar"; label = "Delete a&ll"; }
    }
    ok_cancel;
}

TextTrainOrient : dialog {
    label = "Orientations to Review";
    : row {
        : edit_box { key = "editSearchOrient"; edit_width = 10; edit_limit = 32; }
        : button { key = "buttonAddOrient"; label = "&Add"; }
    }
    : list_box { key = "listOrient"; height = 8; width = 20; }
    : row {
        : button { key = "buttonDeleteOrient"; label = "&Delete"; }
        : button { key = "buttonDeleteAllOrient"; label = "Delete a&ll"; }
    }
    ok_cancel;
}
