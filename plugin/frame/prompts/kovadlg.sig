# How each dialog prompt is used: "N kind [args]" (see plugin/frame/tools/promptsrc.h).
18 name
19 name
23 format df
24 format df
25 format df
26 format df
27 format df
28 format df
29 format df
33 format s
34 format s
35 format s
54 format ddf
244 format s
305 format d
306 format dd
