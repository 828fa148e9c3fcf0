# How each dialog prompt is used: "N kind [args]" (see plugin/frame/tools/promptsrc.h).
18 name
19 name
244 format s
305 format d
306 format dd
