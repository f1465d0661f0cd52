-- The calendar's four layouts, in list order year, month, week and day;
-- the number is the text tag of each layout's name.

INSERT INTO hv_plan_query (hv_plan_query_type, hv_plan_query_numb) VALUES ('0', 100);
INSERT INTO hv_plan_query (hv_plan_query_type, hv_plan_query_numb) VALUES ('0', 101);
INSERT INTO hv_plan_query (hv_plan_query_type, hv_plan_query_numb) VALUES ('0', 102);
INSERT INTO hv_plan_query (hv_plan_query_type, hv_plan_query_numb) VALUES ('0', 103);
