# How each main prompt is used: "N kind [args]" (see plugin/frame/tools/promptsrc.h).
# Numbers without a line here are plain texts and may hold no '%'.
9 format f
32 format s
55 format s
57 format s
73 format s
74 format ffff
75 format ffff
76 format ffff
78 format s
79 format s
81 format s
85 format f
86 format f
88 format ff
93 format ff
98 format d
112 format s
113 format s
114 format f
115 format f
116 format f
117 format f
118 format s
119 format s
131 format ff
135 keyword
136 keyword
137 keyword
138 keyword
145 keyword
146 keyword
147 keyword
148 keyword
150 keyword
151 keyword
152 keyword
153 keyword
155 keyword
156 keyword
157 keyword
158 keyword
163 keyword
164 keyword
165 name
166 name
169 name
171 name
172 name
173 name
177 name
181 keyword
182 keyword
183 keyword
184 keyword
185 keyword
186 keyword
187 keyword
188 keyword
189 keyword
190 keyword
191 keyword
192 keyword
193 keyword
194 keyword
195 keyword
196 keyword
197 keyword
198 keyword
199 keyword
200 keyword
201 keyword
202 keyword
203 keyword
204 keyword
205 keyword
206 keyword
207 keyword
208 keyword
209 key
210 key
211 key
212 key
213 key
214 key
215 key
216 key
217 key
218 key
219 key
220 key
221 key
222 key
223 key
224 key
225 key
226 key
227 key
228 key
229 keyword
230 keyword
231 keyword
232 keyword
233 keyword
234 keyword
235 keyword
236 keyword
237 keyword
238 keyword
239 keyword
240 keyword
241 keyword
242 keyword
243 keyword
244 keyword
245 keyword
246 keyword
247 keyword
248 keyword
249 keyword
250 keyword
251 keyword
252 keyword
253 keyword
254 keyword
255 keyword
256 keyword
262 name
300 format f
301 format f
302 format f
303 format f
304 format f
305 format f
306 format f
310 format f
311 format f
323 keyword
324 keyword
328 name
329 name
331 keyword
332 name
340 name
341 name
342 name
343 name
344 name
345 name
347 name
348 name
350 name
353 command
355 command
356 command
357 command
358 command
359 command
360 command
361 command
362 command
363 command
364 command
365 command
366 command
367 command
368 command
369 command
371 command
373 command
374 command
376 command
377 command
378 command
380 command
381 command
383 command
386 command
387 command
388 command
397 keyword
398 keyword
399 keyword
443 key
444 key
445 key
449 format s
450 format s
451 format s
452 format s
453 format s
454 format s
455 format ss
456 format ss
457 format ss
462 format f
483 key
484 key
485 key
486 key
487 key
488 key
489 key
491 key
495 keyword
497 key
502 format d
504 keyword
505 keyword
506 keyword
509 format d
510 keyword
511 keyword
512 keyword
513 keyword
514 keyword
515 keyword
517 format s
522 format ff
528 format ff
531 keyword
532 keyword
533 keyword
538 format f
539 format f
540 format f
548 format f
554 keyword
555 keyword
556 keyword
557 keyword
558 keyword
559 keyword
560 keyword
561 keyword
562 keyword
563 keyword
564 keyword
568 name
577 name
578 name
582 command
583 command
586 keyword
587 keyword
596 command
608 key
610 keyword
611 keyword
614 command
615 keyword
616 command
617 command
623 keyword
624 keyword
630 name
631 name
632 command
635 keyword
636 keyword
637 keyword
638 keyword
639 key
640 key
641 key
642 key
643 key
644 key
645 key
646 key
647 keyword
648 keyword
652 format d
662 format ss
664 format s
666 keyprefix
667 name
668 name
669 command
672 command
673 format f
680 key
682 command
684 command
685 key
686 format f
687 format f
688 keyword
689 keyword
692 key
693 keyword
694 keyword
695 key
724 name
725 name
726 keyword
727 command
731 keyword
735 format f
737 format f
739 format f
740 format ss
744 keyword
745 format s
750 key
753 name
757 name
759 keyword
760 name
767 name
769 literal
770 literal
778 format s
322 format s
747 format s
780 command
781 command
788 format s
789 format ss
794 key
795 key
796 key
797 key
798 key
799 keyword
800 keyword
801 keyword
802 key
803 name
804 keyword
834 command
835 command
836 command
837 command
838 command
839 command
840 command
841 command
842 command
843 command
844 command
847 keyword
848 keyword
773 name
775 name
849 name
850 name
851 name
852 name
853 format -
855 key
856 key
857 key
860 key
865 key
874 format s
875 format s
876 format s
877 format sf
878 format s
879 format f
880 format d
881 format s
882 format dd
887 format s
889 format s
890 format s
891 format d
904 format df
905 command
907 key
908 key
911 command
913 format s
914 key
917 key
918 key
919 key
920 key
921 key
922 key
925 command
926 key
927 key
928 key
929 format f
940 command
941 command
942 command
943 command
944 command
945 command
946 command
949 format f
960 format f
964 format f
965 format f
969 key
999 format d
1000 key
1001 key
1002 key
1003 format s
1006 format d
1007 format ff
1009 format ff
1019 command
1021 key
1025 key
1051 keyword
1052 key
1054 command
1055 command
1058 command
1059 command
1060 format -
1063 keyword
1071 keyword
1072 keyword
1074 name
1076 command
1077 command
1078 command
1080 format d
1081 format s
1089 format d
1090 format dd
1091 format dd
1092 format d
1095 command
1104 format dd
1105 format sd
1106 format dss
1107 format sd
1109 format s
1110 format sd
1111 format sd
1125 format s
1130 format s
1131 format s
1132 keyword
1133 keyword
1142 keyword
1143 keyword
1144 keyword
1145 command
1146 command
1148 command
1149 keyword
1151 command
1152 command
1153 command
1154 command
1158 command
1161 key
1162 key
1166 format s
1167 command
1168 command
1171 format f
1172 format f
1174 command
1176 key
1179 command
1181 command
1185 keyword
1186 keyword
1187 keyword
1188 format f
1196 command
1200 name
1201 format s
1210 optname
1212 command
1213 command
1214 format d
1218 key
1225 command
1231 command
1234 command
1236 format ss
1238 name
1281 format fff
1282 format dffff
1340 format ffff
1341 format ffffdd
1342 format ffffdd
1343 format ff
1344 format ffdd
1345 format fff
1346 format fff
1347 format dd
1351 format s
1353 format d
1360 format s
1364 format s
1365 format s
1366 format s
1382 format dd
1384 format fffff
