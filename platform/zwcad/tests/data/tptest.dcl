// The test plug-in's dialog (ZWTDCL): a tile type of the file's own, a container, a radio
// cluster, a list, a slider, an image button, a text and the standard buttons.
tp_edit : edit_box {
    edit_width = 10;
    edit_limit = 20;
}

tpdlg : dialog {
    label = "Test dialog";
    : boxed_column {
        key = "values";
        label = "Values";
        : tp_edit { key = "width"; label = "Width"; }
        : toggle { key = "keep"; label = "Keep"; }
        : radio_row {
            key = "kind";
            : radio_button { key = "a"; label = "A"; value = "1"; }
            : radio_button { key = "b"; label = "B"; }
        }
    }
    : list_box { key = "names"; label = "Names"; height = 4; }
    : slider { key = "level"; min_value = 1; max_value = 9; value = 5; }
    : image_button { key = "swatch"; width = 4; height = 2; color = 2; }
    : text { key = "note"; label = "Note"; }
    ok_cancel;
}
