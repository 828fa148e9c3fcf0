# How each dialog prompt is used: "N kind [args]" (see plugin/frame/tools/promptsrc.h).
18 name
19 name
33 format s
34 format s
35 format s
244 format s
305 format d
306 format dd
